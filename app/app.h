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

extern DWORD RandomSeed; // seeded once at start-up from the local time; only the note reading test draws from it

void StartUp(HWND hwnd);                            // WM_CREATE
void ShutDown();                                    // WM_DESTROY
void ActivateMainWindow(HWND hwnd, WPARAM wParam);  // WM_ACTIVATE, before default processing
void LoseMouseCapture();                            // WM_CAPTURECHANGED, before default processing
void HandleCommand(WPARAM wParam, LPARAM lParam);   // WM_COMMAND
void HandleMidiInput(WPARAM wParam, LPARAM lParam); // WM_USER, posted by the MIDI input callback

#endif
