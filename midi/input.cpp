// MIDI input: the one input device and its callback. The callback runs on the
// system's MIDI thread and only hands each short message to the GUI thread as
// WM_USER; everything else happens there (HandleMidiInput).
#include "app/app.h"
#include "midi/midi.h"

HMIDIIN MidiIn = NULL;
int MidiInOpened = 0;

void OpenInput()
{
    // No input buffers are ever added: the program takes short messages only.
    if (midiInOpen(&MidiIn, (UINT)InputDevice, (DWORD_PTR)MidiInProc, 0, CALLBACK_FUNCTION) != MMSYSERR_NOERROR)
        return;
    MidiInOpened = 1;
    midiInStart(MidiIn);
}

// Runs on the system's thread: reads MainWindow and posts, nothing else. The
// time stamp is dropped; the queue keeps the order in which notes were played.
void CALLBACK MidiInProc(HMIDIIN hMidiIn, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2)
{
    (void)hMidiIn;
    (void)dwInstance;
    (void)dwParam2;
    if ((wMsg & 0xFFFF) != MIM_DATA)
        return;
    PostMessageA(MainWindow, WM_USER, dwParam1 & 0xFF, (dwParam1 >> 8) & 0xFFFF);
}

void CloseInput()
{
    if (!MidiInOpened)
        return;
    midiInStop(MidiIn);
    midiInReset(MidiIn);
    midiInClose(MidiIn);
}
