// The menu commands that change what survives a restart: the input and output
// devices and the default key velocity, and the About box.
#include "app/app.h"
#include "midi/midi.h"

// Choosing device 0 writes nothing: the file, which leaves out an input line
// for device 0, keeps naming the device it named until the next write.
void SelectInputDevice(int device)
{
    CheckCommand(768 + InputDevice, false);
    InputDevice = device;
    if (InputDevice != 0)
        SaveSettings();
    CheckCommand(768 + InputDevice, true);
    // Notes held on the old device are not released.
    midiInClose(MidiIn);
    OpenInput();
}

// A device that fails to open still keeps the check mark and the file entry.
void SelectOutputDevice(int device)
{
    CheckCommand(1024 + OutputDevice, false);
    OutputDevice = device;
    SaveSettings();
    CheckCommand(1024 + OutputDevice, true);
    CloseOutput();
    OpenOutput();
}

// Only the eight items give a velocity; any other id in the range would give
// one outside 1..127, which the MIDI data byte cannot carry.
void ChooseDefaultVolume(UINT item)
{
    if (item < 1280 || item > 1287)
        return;
    CheckCommand(VolumeItem(DefaultVelocity), false);
    DefaultVelocity = 127 - 16 * ((int)item - 1280);
    SaveSettings();
    CheckCommand((int)item, true);
}

void ShowAbout()
{
    MessageBoxA(MainWindow,
                "Version 1.17\n"
                "Mar 18, 2012\n"
                "The Velorin developers\n"
                "https://velorin.example/\n"
                "velorin@velorin.example",
                "Velorin", MB_OK);
}
