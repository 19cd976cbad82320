// The chord panel: a column of chord buttons and a column of inversion buttons
// right of the key circle. It only holds the selection; PressKey and
// ReleaseKey build the notes. This file also serves every panel button push.
#include "app/app.h"
#include "display/display.h"
#include "keys/keys.h"
#include "panels/panels.h"

int ChordsShown = 0;
int ChordType = 0;
int Inversion = 0;
HWND ChordButtons[9];
HWND InversionButtons[4];

namespace {

const int ChordCommand = 1792;

// The inversion column starts one row lower than the chord column, and the
// third inversion leaves an empty row above it.
const int InversionY[4] = {30, 60, 90, 150};

void CreateChordButtons()
{
    for (int i = 0; i < 9; i++)
        ChordButtons[i] = CreatePanelButton(ChordLabels[i], PanelSize + 50, 30 * i, 135, 30);
    SetButtonCheck(ChordButtons[ChordType], 1);
}

void CreateInversionButtons()
{
    for (int i = 0; i < 4; i++)
        InversionButtons[i] = CreatePanelButton(InversionLabels[i], PanelSize + 185, InversionY[i], 120, 30);
    SetButtonCheck(InversionButtons[Inversion], 1);
}

void DestroyChordButtons()
{
    for (HWND &button : ChordButtons)
        DestroyPanelButton(&button);
    for (HWND &button : InversionButtons)
        DestroyPanelButton(&button);
}

// Moves the check mark of a column from the selected button to the pushed one.
// A null entry (a button that could not be created) never matches.
void SelectInColumn(HWND pushed, HWND *buttons, int count, int *selected)
{
    for (int i = 0; i < count; i++) {
        if (buttons[i] == NULL || buttons[i] != pushed)
            continue;
        SetButtonCheck(buttons[*selected], 0);
        *selected = i;
        SetButtonCheck(buttons[i], 1);
        return;
    }
}

} // namespace

HWND CreatePanelButton(const char *label, int x, int y, int width, int height)
{
    return CreateWindowExA(0, "BUTTON", label, WS_CHILD | WS_VISIBLE | WS_DLGFRAME | BS_RADIOBUTTON, x, y, width,
                           height, MainWindow, NULL, Instance, NULL);
}

void SetButtonCheck(HWND button, int checked)
{
    SendMessageA(button, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void DestroyPanelButton(HWND *button)
{
    if (*button != NULL)
        DestroyWindow(*button);
    *button = NULL;
}

void RepaintNow()
{
    InvalidateRect(MainWindow, &ClientRect, FALSE);
    UpdateWindow(MainWindow);
}

void ToggleChordPanel()
{
    if (ChordsShown == 0) {
        ChordsShown = 1;
        ModifyMenuA(MenuBar, ChordCommand, MF_BYCOMMAND | MF_STRING, ChordCommand, "Hide &Chords");
        DrawMenuBar(MainWindow);
        CreateChordButtons();
        CreateInversionButtons();
    } else {
        // The chosen chord and inversion stay in force while the panel is hidden.
        ChordsShown = 0;
        ModifyMenuA(MenuBar, ChordCommand, MF_BYCOMMAND | MF_STRING, ChordCommand, "Play a &Chord");
        DrawMenuBar(MainWindow);
        DestroyChordButtons();
    }
    RepaintNow();
}

void RebuildChordPanel()
{
    DestroyChordButtons();
    CreateChordButtons();
    CreateInversionButtons();
}

void ClickPanelButton(HWND pushed)
{
    if (KeysShown == 1)
        PushKeyPanelButton(pushed);
    if (ChordsShown == 1) {
        SelectInColumn(pushed, ChordButtons, 9, &ChordType);
        SelectInColumn(pushed, InversionButtons, 4, &Inversion);
    }
}
