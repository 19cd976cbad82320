// Menu commands and MIDI input events reach the window here.
#include "app/app.h"

void HandleCommand(WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    (void)lParam;
}

void HandleMidiInput(WPARAM wParam, LPARAM lParam)
{
    (void)wParam;
    (void)lParam;
}
