// The menu bar, built once at start-up from the MIDI devices present and the
// settings read. Check marks are moved by command id on MenuBar.
#include "app/app.h"
#include "midi/midi.h"

#include <stdio.h>
#include <string.h>

HMENU MenuBar;

// The label is the velocity plus one: "128" chooses 127.
static const char *const VolumeLabels[8] = {"128", "112", " 96", " 80", " 64", " 48", " 32", " 16"};

int VolumeItem(int velocity)
{
    return 1288 - (velocity + 1) / 16;
}

void CheckCommand(int id, bool checked)
{
    CheckMenuItem(MenuBar, (UINT)id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

// Inputs whose capabilities cannot be read get no item, leaving a gap in the ids.
static void AppendInputDevices()
{
    UINT count = midiInGetNumDevs();
    if (count == 0)
        return;
    HMENU inputs = CreatePopupMenu();
    AppendMenuA(MenuBar, MF_POPUP, (UINT_PTR)inputs, "Input &Device");
    for (UINT i = 0; i < count; ++i) {
        MIDIINCAPSA caps;
        if (midiInGetDevCapsA(i, &caps, sizeof caps) != MMSYSERR_NOERROR)
            continue;
        caps.szPname[MAXPNAMELEN - 1] = 0;
        AppendMenuA(inputs, MF_STRING, 768 + i, caps.szPname);
    }
    CheckCommand(768 + InputDevice, true);
}

// Without the mapper there is no Output Device menu at all. Every output id
// gets an item; one whose name cannot be read still shows that it is there.
static void AppendOutputDevices()
{
    MIDIOUTCAPSA caps;
    if (midiOutGetDevCapsA(MIDI_MAPPER, &caps, sizeof caps) != MMSYSERR_NOERROR)
        return;
    HMENU outputs = CreatePopupMenu();
    AppendMenuA(MenuBar, MF_POPUP, (UINT_PTR)outputs, "&Output Device");
    caps.szPname[MAXPNAMELEN - 1] = 0;
    AppendMenuA(outputs, MF_STRING, 1023, caps.szPname);
    for (int i = 0; i < OutDeviceCount; ++i) {
        if (midiOutGetDevCapsA((UINT)i, &caps, sizeof caps) == MMSYSERR_NOERROR) {
            caps.szPname[MAXPNAMELEN - 1] = 0;
        } else {
            snprintf(caps.szPname, sizeof caps.szPname, "Output %d (unavailable)", i + 1);
        }
        AppendMenuA(outputs, MF_STRING, 1024 + i, caps.szPname);
    }
    CheckCommand(1024 + OutputDevice, true);
}

static void AppendVolumes()
{
    HMENU volumes = CreatePopupMenu();
    AppendMenuA(MenuBar, MF_POPUP, (UINT_PTR)volumes, "Default Key &Volume");
    for (int i = 0; i < 8; ++i)
        AppendMenuA(volumes, MF_STRING, 1280 + i, VolumeLabels[i]);
    CheckCommand(VolumeItem(DefaultVelocity), true);
}

static void AppendAccidentals()
{
    HMENU accidentals = CreatePopupMenu();
    AppendMenuA(MenuBar, MF_POPUP, (UINT_PTR)accidentals, "&Accidental");
    AppendMenuA(accidentals, MF_STRING, 2049, "#");
    AppendMenuA(accidentals, MF_STRING, 2050, "b");
    CheckCommand(2049, true);
}

void BuildMenuBar(HWND hwnd)
{
    MenuBar = CreateMenu();
    AppendMenuA(MenuBar, MF_STRING, 256, "&Exit");
    AppendMenuA(MenuBar, MF_STRING, 512, "&Instrument");
    OutDeviceCount = (int)midiOutGetNumDevs();
    AppendInputDevices();
    AppendOutputDevices();
    AppendVolumes();
    AppendAccidentals();
    AppendMenuA(MenuBar, MF_STRING, 1536, "Show &Keys");
    AppendMenuA(MenuBar, MF_STRING, 1792, "Play a &Chord");
    AppendMenuA(MenuBar, MF_STRING, 2304, "&Note Reading Test");
    AppendMenuA(MenuBar, MF_STRING, 2816, "&About");
    SetMenu(hwnd, MenuBar);
}
