// Application shell: entry point, main window and its dispatch, start-up and
// shut-down, and the settings the menu commands change.
#ifndef VELORIN_APP_H
#define VELORIN_APP_H

#include <windows.h>

extern HINSTANCE Instance;
extern HWND MainWindow;
extern int MenuCaptionHeight;
extern HFONT LetterFont, LabelFont, MusicFont;
extern HPEN GrayPen;
extern HBRUSH WhiteBrush, BlackBrush, BlueBrush;

extern int InputDevice;     // 0 by default
extern int DefaultVelocity; // 127 by default

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
int CreateMainWindow(); // WinMain steps 1..4 without the loop; 0 on failure (tests drive the window after it)

#endif
