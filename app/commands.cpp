// Menu commands and MIDI input events reach the window here.
#include "app/app.h"
#include "keys/keys.h"
#include "panels/panels.h"

void HandleCommand(WPARAM wParam, LPARAM lParam)
{
    UINT id = LOWORD(wParam);
    if (id >= 2047 && id <= 2303)
        ChooseAccidental(id);
    else if (id == 1536)
        ToggleKeyPanel();
    else if (id == 1792)
        ToggleChordPanel();
    else if (id == 2304)
        ToggleNoteReadingTest();
    else if (HIWORD(wParam) == 0) {
        // Panel buttons all have control id 0 and are told apart by their
        // window. After a click the keys play again at once, with nothing left
        // held; the second click of a double-click (BN_DOUBLECLICKED) is no push.
        ClickPanelButton((HWND)lParam);
        SetFocus(MainWindow);
        ForgetHeldKeys();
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
