// Panel state with its start values. The panels themselves are built on top of
// this; until then they stay hidden and steer nothing.
#include "panels/panels.h"

int KeysShown = 0;
int SelectedKey = 0;
int ScaleShown = 0;
int Accidental = 1;
HWND KeyButtons[12];
HWND ShowScaleButton;
int ChordsShown = 0;
int ChordType = 0;
int Inversion = 0;
HWND ChordButtons[9];
int TestActive = 0;
int TestNote = 0;
int SavedAccidental = 1;
