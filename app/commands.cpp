// Menu commands and MIDI input events reach the window here.
#include "app/app.h"
#include "panels/panels.h"

void HandleCommand(WPARAM wParam, LPARAM lParam)
{
    int id = LOWORD(wParam);
    if (id >= 2047 && id <= 2303)
        ChooseAccidental(id);
    else if (id == 1536)
        ToggleKeyPanel();
    else if (id == 1792)
        ToggleChordPanel();
    else if (id == 2304)
        ToggleNoteReadingTest();
    else
        PushPanelButton(wParam, lParam);
}

void HandleMidiInput(WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    (void)lParam;
}
