// The menu commands and button clicks of the music-theory panels: the panels
// carry them out (key circle, chord panel, note reading test).
#include "app/app.h"
#include "panels/panels.h"

void ChooseAccidental(UINT id)
{
    (void)id;
}

void ToggleKeyPanel()
{
}

void ToggleChordPanel()
{
}

void ToggleNoteReadingTest()
{
}

void ClickPanelButton(HWND button)
{
    (void)button;
}
