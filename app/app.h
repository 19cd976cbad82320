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

// The settings file "Velorin.ini" in the working directory (settings.cpp).
void ReadSettings(); // once at start-up; what it cannot read keeps its default
void SaveSettings(); // rewrites the whole file; failures are not reported

// The menu bar (menu.cpp).
void BuildMenuBar(HWND hwnd);           // from the devices present and the settings read; attached to hwnd
int VolumeItem(int velocity);           // the Default Key Volume item of a velocity: 1288 - (v + 1) / 16
void CheckCommand(int id, bool checked); // on MenuBar by command; an id without item changes nothing

// Menu commands (device_commands.cpp).
void SelectInputDevice(int device);
void SelectOutputDevice(int device); // -1: the mapper
void ChooseDefaultVolume(UINT item); // 1280..1287
void ShowAbout();

// Panel commands and button clicks (panel_commands.cpp); the panels carry them out.
void ChooseAccidental(UINT id); // 2049 sharps, 2050 flats
void ToggleKeyPanel();
void ToggleChordPanel();
void ToggleNoteReadingTest();
void ClickPanelButton(HWND button); // a panel button pushed (BN_CLICKED)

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
void LoseKeyboard();                                // WM_KILLFOCUS; WM_SYSCOMMAND with SC_KEYMENU
void HandleCommand(WPARAM wParam, LPARAM lParam);   // WM_COMMAND
void HandleMidiInput(WPARAM wParam, LPARAM lParam); // WM_USER, posted by the MIDI input callback

#endif
