// Music-theory panels: key circle and scale display, chord panel, note reading test.
// The panels steer the note engine through the state below.
#ifndef VELORIN_PANELS_H
#define VELORIN_PANELS_H

#include <windows.h>

extern int KeysShown, SelectedKey, ScaleShown;
extern int Accidental; // 1 sharps, 2 flats
extern HWND KeyButtons[12], ShowScaleButton;
extern int ChordsShown, ChordType, Inversion;
extern HWND ChordButtons[9];
extern int TestActive, TestNote, SavedAccidental;

#endif
