// MIDI output: the one output device and the four short messages the program
// sends, all on channel 1. Send results are not looked at: with no device open
// a message is simply lost and the program plays on silently.
#include "midi/midi.h"

HMIDIOUT MidiOut = NULL;
int OutputDevice = -1;
int OutDeviceCount = 0;
int Program = 0;

namespace {

const DWORD NoteOnStatus = 0x90;
const DWORD ProgramChangeStatus = 0xC0;
const DWORD ControlChangeStatus = 0xB0;
const DWORD AllNotesOffController = 123;

// A data byte carries seven bits. A value beyond them would spill into the
// status of the next byte, so it is pinned to the nearest value the byte can
// carry (a hand-edited settings file can give a default velocity of 500).
DWORD DataByte(int value)
{
    if (value < 0)
        return 0;
    if (value > 127)
        return 127;
    return (DWORD)value;
}

bool IsNote(int note)
{
    return note >= 0 && note <= 127;
}

void Send(DWORD message)
{
    midiOutShortMsg(MidiOut, message);
}

} // namespace

void OpenOutput()
{
    // (UINT)-1 is MIDI_MAPPER, so the stored -1 opens the mapper unchanged.
    if (midiOutOpen(&MidiOut, (UINT)OutputDevice, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
        MidiOut = NULL; // a failed open leaves no handle worth sending to
        return;
    }
    // Every open sends the instrument, so a newly chosen device plays with the
    // instrument chosen before.
    SendProgramChange(Program);
}

void CloseOutput()
{
    midiOutClose(MidiOut);
}

// A note outside 0..127 is not sent at all: pinning it would sound another note.
void SendNoteOn(int note, int velocity)
{
    if (!IsNote(note))
        return;
    Send(NoteOnStatus | (DWORD)note << 8 | DataByte(velocity) << 16);
}

// Released by a note-on with velocity 0, never by status 0x80.
void SendNoteOff(int note)
{
    if (!IsNote(note))
        return;
    Send(NoteOnStatus | (DWORD)note << 8);
}

void SendProgramChange(int program)
{
    Send(ProgramChangeStatus | DataByte(program) << 8);
}

void SendAllNotesOff()
{
    Send(ControlChangeStatus | AllNotesOffController << 8);
}
