// Menu commands and MIDI input events reach the window here.
#include "app/app.h"
#include "keys/keys.h"
#include "midi/midi.h"

// Panel buttons all have control id 0 and are told apart by their window.
// After a click the keys play again at once, with nothing left held.
static void PanelButtonClicked(HWND button)
{
    ClickPanelButton(button);
    SetFocus(MainWindow);
    ForgetHeldKeys();
}

enum {
    ExitCommand = 256,
    InstrumentCommand = 512,
    KeysCommand = 1536,
    ChordsCommand = 1792,
    ReadingTestCommand = 2304,
    AboutCommand = 2816,
};

// The id ranges are wider than the items the menu holds; only ids of existing
// items arrive from it.
static void HandleRangeCommand(UINT id, WPARAM wParam, LPARAM lParam)
{
    if (id >= 767 && id <= 1022)
        SelectInputDevice((int)id - 768);
    else if (id >= 1023 && id <= 1278)
        SelectOutputDevice((int)id - 1024);
    else if (id >= 1279 && id <= 1534)
        ChooseDefaultVolume(id);
    else if (id >= 2047 && id <= 2303)
        ChooseAccidental(id);
    else if (HIWORD(wParam) == 0)
        PanelButtonClicked((HWND)lParam);
}

void HandleCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    switch (id) {
    case ExitCommand:
        DestroyWindow(MainWindow);
        break;
    case InstrumentCommand:
        OpenInstrumentList();
        break;
    case KeysCommand:
        ToggleKeyPanel();
        break;
    case ChordsCommand:
        ToggleChordPanel();
        break;
    case ReadingTestCommand:
        ToggleNoteReadingTest();
        break;
    case AboutCommand:
        ShowAbout();
        break;
    default:
        HandleRangeCommand(id, wParam, lParam);
        break;
    }
}

// A keyboard's notes play a little louder than they were struck.
static const int MidiVelocityRaise = 25;

// Note-offs on every channel are taken, note-ons on channel 1 alone; a note-off
// still releases a note that came in on another channel.
void HandleMidiInput(WPARAM wParam, LPARAM lParam)
{
    bool noteOff = wParam >= 0x80 && wParam <= 0x8F;
    if (!noteOff && wParam != 0x90)
        return;
    if (noteOff)
        lParam &= ~(LPARAM)0xFF00; // the release velocity is not used
    int note = (int)(lParam & 0xFF);
    int velocity = (int)((lParam >> 8) & 0xFF);
    Velocity = velocity;
    CurrentNote = note;
    CurrentKey = NoteToKey(note);
    if (velocity == 0) {
        ReleaseKey();
        return;
    }
    Velocity = velocity + MidiVelocityRaise > 127 ? 127 : velocity + MidiVelocityRaise;
    PressKey();
}
