// Display: the layout derived from the client size, the painted scene with its
// back buffer, and the direct drawing of single keys and notes.
#ifndef VELORIN_DISPLAY_H
#define VELORIN_DISPLAY_H

#include <windows.h>

// ---- Layout, recomputed on every WM_SIZE
extern RECT ClientRect;
extern int KeyboardTop, PaintTop, PanelSize, PanelRadius;
extern int NoteY[96]; // indexed by note; entries 36..95 are used
extern int KeyButtonX[12], KeyButtonY[12];
extern int WhiteKeyWidth, BlackKeyWidth, KeyboardLeft;

// ---- Measured once, at the first paint
extern int StaffCharWidth, NoteHeadWidth, StaffCharCount;
extern char StaffString[129];
extern int WhiteLabelWidths[22], BlackLabelWidths[22], LetterWidths[7];
extern const char WhiteKeyLabels[23], BlackKeyLabels[23], LetterNames[8];

// ---- Painting state
extern int FirstPaint;
extern HDC PaintDC, BackDC;
extern HBITMAP BackBitmap;
extern HFONT OldFont;
extern HPEN OldPen;
extern HBRUSH OldBrush;
extern int LastKeyX, KeyX, CurrentShape;

void LayOutWindow(LPARAM lParam); // WM_SIZE
void TakeFirstPaintMeasurements();
void PaintScene();                // WM_PAINT
void DrawKey();

#endif
