// The key panel: the twelve major keys as buttons on the circle of fifths,
// the key signature of the chosen key, sharps or flats, and the "Show Scale"
// switch that makes every played key draw its major scale instead of sounding.
#include "app/app.h"
#include "display/display.h"
#include "keys/keys.h"
#include "panels/panels.h"

int KeysShown = 0;
int SelectedKey = 0;
int ScaleShown = 0;
int Accidental = 1;
HWND KeyButtons[12];
HWND ShowScaleButton;

// Key 6 is F sharp or G flat major, as the Accidental menu says.
char KeyNames[12][3] = {"C ", "G ", "D ", "A ", "E ", "B ", "F#", "Db", "Ab", "Eb", "Bb", "F "};
const int KeyTonic[12] = {60, 67, 62, 69, 64, 71, 66, 61, 68, 63, 70, 65};

namespace {

const int KeysCommand = 1536;
const int SharpsCommand = 2049;
const int FlatsCommand = 2050;

void CreateKeyButton(int i)
{
    KeyButtons[i] = CreatePanelButton(KeyNames[i], KeyButtonX[i], KeyButtonY[i], 50, 30);
}

void CreateKeyButtons()
{
    for (int i = 0; i < 12; i++)
        CreateKeyButton(i);
    SetButtonCheck(KeyButtons[SelectedKey], 1);
}

// Near the centre of the circle.
void CreateShowScaleButton()
{
    ShowScaleButton = CreatePanelButton("Show Scale", PanelSize - PanelSize / 2 - 35, PanelSize - PanelSize / 2, 120, 30);
    SetButtonCheck(ShowScaleButton, ScaleShown);
}

void DestroyKeyButtons()
{
    for (HWND &button : KeyButtons)
        DestroyPanelButton(&button);
}

void NameKey6()
{
    const char *name = Accidental == 1 ? "F#" : "Gb";
    KeyNames[6][0] = name[0];
    KeyNames[6][1] = name[1];
}

void RelabelKey6()
{
    NameKey6();
    DestroyPanelButton(&KeyButtons[6]);
    CreateKeyButton(6);
    if (SelectedKey == 6)
        SetButtonCheck(KeyButtons[6], 1);
}

// Moves the menu's check mark to the new value. Both items are unchecked
// first: the note reading test changes Accidental behind the menu's back, so
// the old value need not be the item that carries the mark.
void SetAccidental(int value)
{
    CheckMenuItem(MenuBar, SharpsCommand, MF_BYCOMMAND | MF_UNCHECKED);
    CheckMenuItem(MenuBar, FlatsCommand, MF_BYCOMMAND | MF_UNCHECKED);
    Accidental = value;
    CheckMenuItem(MenuBar, 2048 + Accidental, MF_BYCOMMAND | MF_CHECKED);
}

void AimAtTonic()
{
    CurrentNote = KeyTonic[SelectedKey];
    CurrentKey = NoteToKey(CurrentNote);
}

// Draws the scale of the selected key afresh (ScaleShown is 1 throughout, so
// ReleaseKey and PressKey draw rather than sound).
void RenewScaleDisplay()
{
    SetButtonCheck(ShowScaleButton, 0);
    AimAtTonic();
    ReleaseKey();
    SetButtonCheck(ShowScaleButton, 1);
    AimAtTonic();
    PressKey();
    // The panel's scale is no key held down: PressKey's record of it would
    // never be released (the next key chosen erases it), and a full table of
    // records loses real presses.
    int none[4];
    TakePress(none);
}

void SwitchScaleDisplay()
{
    if (ScaleShown == 1) {
        SetButtonCheck(ShowScaleButton, 0);
        AimAtTonic();
        ReleaseKey(); // still in scale mode: erases the drawing
        ScaleShown = 0;
    } else {
        ScaleShown = 1;
        RenewScaleDisplay();
    }
}

void SelectKey(int i)
{
    SetButtonCheck(KeyButtons[SelectedKey], 0);
    SelectedKey = i;
    SetButtonCheck(KeyButtons[i], 1);
    // The flat keys are written with flats, the sharp keys with sharps; C and
    // F#/Gb leave the choice to the Accidental menu.
    if (i >= 7) {
        SetAccidental(2);
        RelabelKey6();
    } else if (i >= 1 && i <= 5) {
        SetAccidental(1);
        RelabelKey6();
    }
    RepaintNow(); // the new key signature, which also wipes a scale drawing
    if (ScaleShown == 1)
        RenewScaleDisplay();
}

} // namespace

void ToggleKeyPanel()
{
    if (KeysShown == 0) {
        KeysShown = 1;
        ModifyMenuA(MenuBar, KeysCommand, MF_BYCOMMAND | MF_STRING, KeysCommand, "Hide &Keys");
        DrawMenuBar(MainWindow);
        NameKey6();
        CreateKeyButtons();
        CreateShowScaleButton(); // unchecked: the display is off whenever the panel is hidden
    } else {
        // The key and the accidental are kept for the next show. The chord
        // selection is the chord panel's alone and stays as it is.
        KeysShown = 0;
        ScaleShown = 0;
        ModifyMenuA(MenuBar, KeysCommand, MF_BYCOMMAND | MF_STRING, KeysCommand, "Show &Keys");
        DrawMenuBar(MainWindow);
        DestroyKeyButtons();
        DestroyPanelButton(&ShowScaleButton);
    }
    // Draws or removes the key signature, and wipes any scale drawing.
    RepaintNow();
}

void ChooseAccidental(UINT id)
{
    // Only the two menu items (and the reading test restoring one of them) send these.
    if (id != SharpsCommand && id != FlatsCommand)
        return;
    SetAccidental((int)id - 2048);
    if (KeysShown == 0)
        return;
    RelabelKey6();
    RepaintNow(); // the signature of key 6 follows
}

void RebuildKeyPanel()
{
    DestroyKeyButtons();
    CreateKeyButtons();
    DestroyPanelButton(&ShowScaleButton);
    CreateShowScaleButton();
}

void PushKeyPanelButton(HWND button)
{
    if (button == NULL)
        return;
    if (button == ShowScaleButton) {
        SwitchScaleDisplay();
        return;
    }
    for (int i = 0; i < 12; i++) {
        if (button == KeyButtons[i]) {
            SelectKey(i);
            return;
        }
    }
}
