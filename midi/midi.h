// MIDI: the output device and the four messages the program sends; the input
// device and its callback.
#ifndef VELORIN_MIDI_H
#define VELORIN_MIDI_H

#include <windows.h>
#include <mmsystem.h>

extern HMIDIOUT MidiOut;   // open output, null when none is open
extern int OutputDevice;   // -1 = MIDI mapper (the built-in synthesizer on Linux)
extern int OutDeviceCount; // counted once at start-up
extern int Program;        // General MIDI program 0..127

void OpenOutput();  // opens OutputDevice and sends the program change on success
void CloseOutput(); // midiOutClose alone

void SendNoteOn(int note, int velocity); // 0x90 | note << 8 | velocity << 16
void SendNoteOff(int note);              // a note-on with velocity 0, never status 0x80
void SendProgramChange(int program);     // 0xC0 | program << 8
void SendAllNotesOff();                  // controller 123 on channel 1: 0x7BB0

extern HMIDIIN MidiIn;  // open input device
extern int MidiInOpened; // 1 once an input was opened and started; never set back

void OpenInput(); // opens InputDevice with MidiInProc as callback, and starts it
void CALLBACK MidiInProc(HMIDIIN hMidiIn, UINT wMsg, DWORD_PTR dwInstance, DWORD_PTR dwParam1, DWORD_PTR dwParam2);
void CloseInput(); // shut-down: stop, reset and close, when an input was ever opened


// The instrument list (instruments.cpp).
extern const char *const InstrumentNames[128]; // "000 Acoustic Grand Piano" ...: index = program
extern HWND InstrumentList;
extern int InstrumentListOpen; // 1 from its creation to its WM_DESTROY: one list at a time
extern WNDPROC ListBoxProc;    // the list box's own procedure, under InstrumentListProc
void OpenInstrumentList();     // the "&Instrument" command
LRESULT CALLBACK InstrumentListProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

#endif
