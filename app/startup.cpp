// Start-up and shut-down of the main window, and the two moments at which the
// program forgets which keys are held: losing the activation or the capture.
#include "app/app.h"
#include "display/display.h"
#include "keys/keys.h"
#include "midi/midi.h"
#include "panels/panels.h"

int MenuCaptionHeight;
HFONT LetterFont, LabelFont, MusicFont;
HPEN GrayPen;
HBRUSH WhiteBrush, BlackBrush, BlueBrush;
DWORD RandomSeed;

// The font is loaded by bare file name: from the working directory on Windows,
// and also from beside the executable on the other systems.
static const char MusicFontFile[] = "MAESTRO_.TTF";

static void AddMusicFont(HWND hwnd)
{
    if (AddFontResourceA(MusicFontFile) != 0)
        return;
    // The program runs on without it: the fonts are still created, and the
    // system substitutes another face for "Maestro".
    MessageBoxA(hwnd,
                "Couldn't load the MAESTRO_.TTF font!\n"
                "Make sure it's in the Velorin folder,\n"
                "or the folder that Windows7 moves data files to.",
                NULL, MB_OK);
}

static void SeedRandomGenerator()
{
    SYSTEMTIME now;
    FILETIME count;
    GetLocalTime(&now);
    SystemTimeToFileTime(&now, &count);
    ULONGLONG ticks = ((ULONGLONG)count.dwHighDateTime << 32) | count.dwLowDateTime;
    RandomSeed = (DWORD)(ticks / 10000); // milliseconds since 1601, low 32 bits
}

static void CreateDrawingObjects()
{
    LetterFont = CreateFontA(-29, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS,
                             DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
    LabelFont = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_STROKE_PRECIS, CLIP_STROKE_PRECIS,
                            DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
    MusicFont = CreateFontA(-48, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, OUT_STROKE_PRECIS,
                            CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH, "Maestro");
    GrayPen = CreatePen(PS_SOLID, 2, RGB(128, 128, 128));
    WhiteBrush = CreateSolidBrush(RGB(255, 255, 255));
    BlackBrush = CreateSolidBrush(RGB(0, 0, 0));
    BlueBrush = CreateSolidBrush(RGB(0, 0, 255));
}

void StartUp(HWND hwnd)
{
    AddMusicFont(hwnd);
    SeedRandomGenerator();
    // Resizing re-creates only the panels that exist; none do yet.
    KeyButtons[0] = NULL;
    ChordButtons[0] = NULL;
    ReadSettings();
    BuildMenuBar(hwnd);
    OpenOutput();
    OpenInput();
    CreateDrawingObjects();
    ForgetHeldKeys();
    // The instrument list opens just below the caption and the menu bar.
    MenuCaptionHeight = GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION);
}

void ShutDown()
{
    RemoveFontResourceA(MusicFontFile);
    CloseInput();
    // Notes still sounding would otherwise hang on an external synthesizer.
    SendAllNotesOff();
    midiOutReset(MidiOut);
    CloseOutput();
    DeleteObject(GrayPen);
    DeleteObject(WhiteBrush);
    DeleteObject(BlackBrush);
    DeleteObject(BlueBrush);
    DeleteObject(LetterFont);
    DeleteObject(LabelFont);
    DeleteObject(MusicFont);
    DeleteObject(BackBitmap);
    PostQuitMessage(0);
}

void ActivateMainWindow(HWND hwnd, WPARAM wParam)
{
    if (LOWORD(wParam) != WA_INACTIVE) {
        // Whatever covered the window may have wiped keys drawn outside WM_PAINT.
        InvalidateRect(hwnd, &ClientRect, FALSE);
        return;
    }
    // The test ends first: the releases below must not answer it.
    if (TestActive == 1)
        EndTestOnDeactivation();
    // The key-up or button-up of a key held while switching away goes to the
    // other application: release its notes now, or they sound until the
    // program ends. A MIDI keyboard still sends its note-offs here, so its
    // notes sound on as played; the list forgets every key all the same.
    ReleaseComputerKeys();
    ForgetHeldKeys();
}

// A menu loop or a move/size loop took the mouse and the keyboard: the
// button-up of a held key went to it, and so did every key-up while a menu had
// the keyboard (Windows' own menu loop swallows them too). The loop may also
// have begun without the keyboard's say (a click on the menu bar).
void LoseMouseCapture()
{
    ReleaseComputerKeys();
    ForgetHeldKeys();
}

// The key-ups of the keys held now will go elsewhere: to a panel button that
// took the focus, or to a menu opened from the keyboard. Their notes end now,
// as a player expects when the keyboard is taken away; they would otherwise
// sound until the program ends. A key still held afterwards plays again when
// it is pressed again.
void LoseKeyboard()
{
    ReleaseComputerKeys();
}
