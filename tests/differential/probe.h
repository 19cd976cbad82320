// What the probe's two builds share beside probe.cpp: where its controls sit,
// and the one function whose calls differ between Windows and the layer.
#ifndef VELORIN_DIFFERENTIAL_PROBE_H
#define VELORIN_DIFFERENTIAL_PROBE_H

#include <windows.h>

const int ButtonLeft = 300, ButtonTop = 200, ButtonWidth = 180, ButtonHeight = 30;
// The outer size asked for the owned list box, as the program asks for its list.
const int ListWidth = 200, ListHeight = 300;

// Writes probe.geometry: screen rectangles (left top right bottom) of the
// main window's client area ("client"), of each item on its menu bar
// ("bar N", N from 0) and of each button ("button1", ...).
void WriteGeometry(HWND main, HMENU bar, const HWND *buttons, int buttonCount);

// Where a window's client area starts inside the window, so that mouse
// positions are logged from the window's corner: a button's frame is outside
// its client area on Windows and inside it in the layer, which the program
// never sees (it reads no button's mouse messages).
POINT ClientOffset(HWND window);

#endif
