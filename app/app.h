// Application shell: entry point, main window and its dispatch, start-up and
// shut-down, and the settings the menu commands change.
#ifndef VELORIN_APP_H
#define VELORIN_APP_H

#include <windows.h>

extern HINSTANCE Instance;
extern HWND MainWindow;
extern HMENU MenuBar;
extern int MenuCaptionHeight;
extern HFONT LetterFont, LabelFont, MusicFont;
extern HPEN GrayPen;
extern HBRUSH WhiteBrush, BlackBrush, BlueBrush;

extern int InputDevice;     // 0 by default
extern int DefaultVelocity; // 127 by default

LRESULT CALLBACK MainWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
int CreateMainWindow(); // WinMain steps 1..4 without the loop; 0 on failure (tests drive the window after it)

// `--version` and `--help` are answered with one line and no window.
const char *AboutLine(const char *commandLine); // the line to answer with, or NULL to start as usual
int AnswerCommandLine(const char *commandLine); // prints that line; 1 when the program should end

extern DWORD RandomSeed; // seeded once at start-up from the local time; only the note reading test draws from it

void StartUp(HWND hwnd);                            // WM_CREATE
void ShutDown();                                    // WM_DESTROY
void ActivateMainWindow(HWND hwnd, WPARAM wParam);  // WM_ACTIVATE, before default processing
void LoseMouseCapture();                            // WM_CAPTURECHANGED, before default processing
void HandleCommand(WPARAM wParam, LPARAM lParam);   // WM_COMMAND
void HandleMidiInput(WPARAM wParam, LPARAM lParam); // WM_USER, posted by the MIDI input callback

#endif
