// Keyboard and playing: the key tables, the note engine with its held keys,
// chords, inversions and scales, and the computer keyboard and mouse input.
#ifndef VELORIN_KEYS_H
#define VELORIN_KEYS_H

#include <windows.h>

// ---- Key map (constant tables; key ids 0..78, -1 = no key)
int KeyNote(int keyId);        // note of a key id, -1 when it has none
int KeyColumn(int keyId);      // white column 0..34 (black keys: the white key to the right), -1 none
int KeyShape(int keyId);       // 0 black, 1 E/B, 2 C/F, 3 D/G/A, -1 none (also for ids outside 0..78)
int NoteToKey(int note);       // key id of a note 36..95, -1 for every other note
int ColumnKey(int column);     // white column 0..34 -> key id of its white key
int LeftBlackKey(int column);  // black key a semitone below, or the white key itself
int RightBlackKey(int column); // black key a semitone above, or the white key itself
extern const int BlackKeyNotes[25];
int IsBlackNote(int note);     // 1 when the note is one of BlackKeyNotes

// ---- Note state shared by every input path (set by the caller before an operation)
extern int CurrentNote;    // root of the chord or tonic of the scale
extern int CurrentKey;     // key id that went down or up, -1 for a note without a key
extern int CurrentNoteOut; // note that NoteOn/NoteOff send and DrawKey draws
extern int Velocity;       // velocity of the coming note-ons
extern int KeyDown;        // DrawKey mode: 1 pressed, 0 released
extern int HeldKeys[40];   // key ids of sounding keys, 0 = free slot
extern int ScaleMark;      // scale note drawn last while a scale is drawn, else -1

extern const int MajorScaleSteps[7];
extern const int ChordTones[9][3]; // semitones above the root, 0 = no tone
extern const char *const ChordLabels[9];
extern const char *const InversionLabels[4];

void NoteOn();
void NoteOff();
void PressKey();   // a release later stops exactly the notes this sounded
void ReleaseKey();
void ForgetHeldKeys(); // empties HeldKeys without sending anything

// ---- Which input pressed a key. A MIDI keyboard sends its own note-offs
// whatever becomes of the window's focus; the computer keyboard and the mouse
// do not once the focus has gone.
enum { FromComputer = 0, FromMidiInput = 1 };
extern int KeySource; // set with CurrentKey by an input path that is not the computer's; FromComputer otherwise
int RememberPress(const int *notes, int count); // what PressKey sounded for CurrentNote from KeySource (0 notes: a scale)
int TakePress(int *notes);                      // and takes them back for its release; 0 a scale, -1 none
int NoteHeldByPress(int note);                  // 1 while a press not yet released sounds the note
void ReleaseComputerKeys(); // releases every note held from the computer keyboard and the mouse

// ---- Computer keyboard and mouse (cases of MainWndProc)
extern int MouseX, MouseY;
void HandleKeyDown(LPARAM lParam);
void HandleKeyUp(LPARAM lParam);
void HandleMouseMove(WPARAM wParam, LPARAM lParam);
void HandleButtonDown();
void HandleButtonUp();
void ForgetMouseKey(); // the button's key was released otherwise: its button-up releases nothing

#endif
