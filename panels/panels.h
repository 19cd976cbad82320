// Music-theory panels: the key circle with the scale display, the chord panel
// with the branch that serves every panel button, and the note reading test.
// The panels steer the note engine through the state below.
#ifndef VELORIN_PANELS_H
#define VELORIN_PANELS_H

#include <windows.h>

// ---- Key circle and scale display (keypanel.cpp)
extern int KeysShown;      // 1 while the key buttons exist
extern int SelectedKey;    // 0..11, place on the circle of fifths (0 = C at the top)
extern int ScaleShown;     // 1 while keys draw their major scale instead of sounding
extern int Accidental;     // 1 sharps, 2 flats
extern HWND KeyButtons[12], ShowScaleButton; // KeyButtons[0] doubles as the panel's created mark
extern char KeyNames[12][3];
extern const int KeyTonic[12];

void ToggleKeyPanel();            // menu command 1536
void ChooseAccidental(UINT id);   // menu commands 2049 ("#") and 2050 ("b")
void RebuildKeyPanel();           // WM_SIZE, while the panel exists
void PushKeyPanelButton(HWND button);

// ---- Chord panel and the panel buttons' WM_COMMAND branch (chordpanel.cpp)
extern int ChordsShown, ChordType, Inversion;
extern HWND ChordButtons[9], InversionButtons[4]; // ChordButtons[0] doubles as the created mark

void ToggleChordPanel();          // menu command 1792
void RebuildChordPanel();         // WM_SIZE, while the panel exists
void ClickPanelButton(HWND button); // BN_CLICKED from a panel button; the dispatch then gives the focus back

// Shared by both panels: every panel button is a non-automatic radio button
// with control id 0, told apart by its handle.
HWND CreatePanelButton(const char *label, int x, int y, int width, int height);
void SetButtonCheck(HWND button, int checked);
void DestroyPanelButton(HWND *button);
void RepaintNow(); // the whole client area, without erasing, before returning

// ---- Note reading test (readingtest.cpp)
extern int TestActive, TestNote, LastTestNote, TestNoteY, SavedAccidental;
extern RECT TestRect;

int NextRandom();                 // the program's pseudo-random generator: 0..32767
void ToggleNoteReadingTest();     // menu command 2304
void NewTestNote();               // draws on PaintDC, MusicFont selected
void EndTestOnResize();           // WM_SIZE, while the test runs
void EndTestOnDeactivation();     // WM_ACTIVATE with WA_INACTIVE, while the test runs

#endif
