// The computer keyboard and the left mouse button as inputs: five cases of the
// main window procedure that turn a key or a pointer position into CurrentKey
// and CurrentNote and hand them to PressKey and ReleaseKey.
#include "keys/keys.h"
#include "display/display.h"
#include "panels/panels.h"
#include "app/app.h"

int MouseX, MouseY;

namespace {

// The key the left button pressed last and has not released, -1 for none. The
// button-up releases this key: the key under the pointer then may be another
// one (Shift held, or a panel shown, stops the glissando), which never sounded.
int MouseKey = -1;

const int HighestScanCode = 53; // the slash key, B3
const int WhiteKeyHeight = 150;
const int BlackKeyHeight = 100;
const int ColumnCount = 35;

int ScanCode(LPARAM lParam)
{
    // Bit 24 (extended key) is left out on purpose: the keypad's divide key
    // then plays like the slash key.
    return (int)((lParam >> 16) & 0xFF);
}

// Sets CurrentKey from a scan code and CurrentNote from it; false for keys
// that play nothing.
bool TakeKey(LPARAM lParam)
{
    int scanCode = ScanCode(lParam);
    CurrentKey = scanCode;
    if (scanCode > HighestScanCode)
        return false;
    CurrentNote = KeyNote(scanCode);
    return CurrentNote != -1;
}

bool InBlackKeyBand()
{
    return MouseY <= KeyboardTop + BlackKeyHeight;
}

// The white column under the pointer; offsets left of the keyboard by less
// than one key width truncate into column 0.
int PointerColumn()
{
    return (MouseX - KeyboardLeft) / WhiteKeyWidth;
}

// The outer thirds of a column's black-key band belong to its black
// neighbours; the tables give the white key itself where there is none.
void FindKeyUnderPointer()
{
    int column = PointerColumn();
    int offset = (MouseX - KeyboardLeft) - column * WhiteKeyWidth;
    int keyId = ColumnKey(column);
    if (InBlackKeyBand()) {
        if (offset > (2 * WhiteKeyWidth) / 3)
            keyId = RightBlackKey(column);
        else if (offset < WhiteKeyWidth / 3)
            keyId = LeftBlackKey(column);
    }
    CurrentKey = keyId;
    CurrentNote = KeyNote(keyId);
}

// Strictly inside the drawn keyboard: the edges themselves belong to nothing.
bool PointerOnKeyboard()
{
    return MouseY > KeyboardTop && MouseY < KeyboardTop + WhiteKeyHeight &&
           MouseX > KeyboardLeft && MouseX < KeyboardLeft + ColumnCount * WhiteKeyWidth;
}

// Whether the pointer still lies on the mouse's key. A white key loses the
// parts of its upper band that its black neighbours cover.
bool PointerOnMouseKey()
{
    // The left edge of the key's white column; for a black key its centre line.
    int left = KeyboardLeft + KeyColumn(MouseKey) * WhiteKeyWidth;
    int third = WhiteKeyWidth / 3;
    int twoThirds = (2 * WhiteKeyWidth) / 3;
    int from = left, to = left + WhiteKeyWidth;
    bool upper = InBlackKeyBand();
    switch (KeyShape(MouseKey)) {
    case 0:
        from = left - third;
        to = left + third;
        break;
    case 1:
        if (upper)
            from = left + third;
        break;
    case 2:
        if (upper)
            to = left + twoThirds;
        break;
    case 3:
        if (upper) {
            from = left + third;
            to = left + twoThirds;
        }
        break;
    default: // no key to leave: keep still rather than guess
        return true;
    }
    return MouseX >= from && MouseX <= to;
}

// Releases the mouse's key. It stays the mouse's key until the button comes
// up: moving back onto it is silent, and every move off the keyboard releases
// it again (harmless: a note another key holds is left alone).
void ReleaseMouseKey()
{
    CurrentKey = MouseKey;
    CurrentNote = KeyNote(MouseKey);
    ReleaseKey();
}

} // namespace

void HandleKeyDown(LPARAM lParam)
{
    if (lParam & (1L << 30)) // auto-repeat of a key already down
        return;
    if (!TakeKey(lParam))
        return;
    Velocity = DefaultVelocity;
    PressKey();
}

void HandleKeyUp(LPARAM lParam)
{
    if (!TakeKey(lParam))
        return;
    ReleaseKey();
}

// The glissando: with the left button alone held down, sliding onto another
// key releases the mouse's note and presses the new key through the
// button-down case. It follows the key the mouse pressed, not the note played
// last: a key played on the computer keyboard or a MIDI keyboard during the
// drag must neither be released by it nor leave the mouse's note sounding.
void HandleMouseMove(WPARAM wParam, LPARAM lParam)
{
    MouseX = LOWORD(lParam);
    MouseY = HIWORD(lParam);
    if (wParam != MK_LBUTTON || MouseKey == -1)
        return;
    // The panels and the reading test want one deliberate note per click.
    if (ChordsShown || ScaleShown || TestActive)
        return;
    // A chord stays selected after its panel is hidden; a chord cannot slide,
    // so moving releases it at once.
    if (ChordType != 0) {
        ReleaseMouseKey();
        return;
    }
    if (KeyDown == 0) // a scale was erased last
        return;
    if (!PointerOnKeyboard()) {
        ReleaseMouseKey();
        return;
    }
    if (PointerOnMouseKey())
        return;
    ReleaseMouseKey();
    SendMessageA(MainWindow, WM_LBUTTONDOWN, 0, lParam);
}

void HandleButtonDown()
{
    if (!PointerOnKeyboard())
        return;
    FindKeyUnderPointer();
    int keyId = CurrentKey;
    // Clicking a key that already sounds (from the computer keyboard, say)
    // strikes it anew rather than stacking a second note-on.
    // That release is no release of the user's: it must not count as the
    // note reading test's answer, which comes when the button goes up.
    if (ChordType == 0) {
        int testActive = TestActive;
        TestActive = 0;
        ReleaseKey();
        TestActive = testActive;
    }
    CurrentKey = keyId; // the release may have left a redrawn held key here
    CurrentNote = KeyNote(keyId);
    MouseKey = keyId;
    Velocity = DefaultVelocity;
    PressKey();
}

// Releases the key the button pressed, wherever the pointer is now; with the
// glissando that is the key under the pointer.
void HandleButtonUp()
{
    if (MouseKey == -1)
        return;
    ReleaseMouseKey();
    MouseKey = -1;
}

void ForgetMouseKey()
{
    MouseKey = -1;
}
