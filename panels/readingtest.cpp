// The note reading test: a random note on a small grand staff of its own,
// replaced by the next one when the user releases the key of that note.
#include <string.h>

#include "app/app.h"
#include "display/display.h"
#include "keys/keys.h"
#include "panels/panels.h"

int TestActive = 0;
int TestNote = 0;
int LastTestNote = 36; // so that the first note of a run is never C2
int TestNoteY = 0;
int SavedAccidental = 0;
RECT TestRect;

namespace {

const int TestCommand = 2304;

void TextAt(int x, int y, const char *text)
{
    TextOutA(PaintDC, x, y, text, (int)strlen(text));
}

// A note from C2 (36) to C6 (84), never the one before. Its accidental follows
// its parity, so each black note is always written the same way.
void DrawNewTestNote()
{
    int note;
    do {
        note = 36 + 49 * NextRandom() / 32768;
        TestNote = note;
        Accidental = note % 2 == 1 ? 1 : 2;
    } while (note == LastTestNote);
    LastTestNote = note;
}

// The grand staff of the scene, 250 pixels higher and two segments wide.
void DrawTestStaff(int x0)
{
    int KT = KeyboardTop, n = TestNote;
    int ledgerX = x0 + StaffCharWidth;
    TextAt(x0, KT - 462, "==");
    TextAt(x0, KT - 371, "==");
    TextAt(x0, KT - 474, "&");
    TextAt(x0, KT - 408, "?");
    if (n <= 40)
        TextAt(ledgerX, KT - 359, "__");
    if (n == 36 || n == 37)
        TextAt(ledgerX, KT - 347, "__");
    if (n == 60 || n == 61)
        TextAt(ledgerX, KT - 441, "__");
    if (n >= 80)
        TextAt(ledgerX, KT - 521, "__");
    if (n == 84)
        TextAt(ledgerX, KT - 533, "__");
}

void DrawTestNoteGlyph(int x0)
{
    int x = x0 + StaffCharWidth + NoteHeadWidth / 2;
    if (!IsBlackNote(TestNote))
        TextAt(x, TestNoteY, "w");
    else if (Accidental == 1)
        TextAt(x, TestNoteY, "#w");
    else
        TextAt(x, TestNoteY - 6, "bw"); // on the white key above: the flat's own place
}

void ShowTestMenuLabel(const char *label)
{
    ModifyMenuA(MenuBar, TestCommand, MF_BYCOMMAND | MF_STRING, TestCommand, label);
    DrawMenuBar(MainWindow);
}

void RestoreAccidental()
{
    SendMessageA(MainWindow, WM_COMMAND, 2048 + SavedAccidental, 0);
}

void StartTest()
{
    TestActive = 1;
    ShowTestMenuLabel("&Stop Note Reading");
    int x0 = PanelSize + 325;
    TestRect.left = x0;
    TestRect.top = KeyboardTop - 521;
    TestRect.right = x0 + 2 * StaffCharWidth;
    TestRect.bottom = PaintTop;
    SavedAccidental = Accidental;
    PaintDC = GetDC(MainWindow);
    HGDIOBJ oldFont = SelectObject(PaintDC, MusicFont);
    NewTestNote();
    SelectObject(PaintDC, oldFont);
    ReleaseDC(MainWindow, PaintDC);
}

void StopTest()
{
    RestoreAccidental();
    TestActive = 0;
    ShowTestMenuLabel("&Note Reading Test");
    PaintDC = GetDC(MainWindow);
    FillRect(PaintDC, &ClientRect, WhiteBrush);
    ReleaseDC(MainWindow, PaintDC);
    RepaintNow(); // the scene comes back without the test staff
}

} // namespace

// The linear congruential generator seeded at start-up; only the test draws from it.
int NextRandom()
{
    RandomSeed = RandomSeed * 214013u + 2531011u;
    return (int)((RandomSeed >> 16) & 0x7FFF);
}

void NewTestNote()
{
    DrawNewTestNote();
    TestNoteY = NoteY[TestNote] - 250;
    FillRect(PaintDC, &TestRect, WhiteBrush); // the previous note and staff
    SetBkMode(PaintDC, TRANSPARENT);
    int x0 = TestRect.left;
    DrawTestStaff(x0);
    DrawTestNoteGlyph(x0);
    SetBkMode(PaintDC, OPAQUE);
}

void ToggleNoteReadingTest()
{
    if (TestActive == 0)
        StartTest();
    else
        StopTest();
}

void EndTestOnResize()
{
    // The repaint that follows every size change clears the test staff.
    RestoreAccidental();
    TestActive = 0;
    ShowTestMenuLabel("&Note Reading Test");
}

void EndTestOnDeactivation()
{
    TestActive = 0;
    RestoreAccidental();
    ShowTestMenuLabel("&Note Reading Test");
    // A note left standing would invite the user to play it on return, to no
    // effect: the staff goes with the test, as it does when the test is stopped.
    PaintDC = GetDC(MainWindow);
    FillRect(PaintDC, &TestRect, WhiteBrush);
    ReleaseDC(MainWindow, PaintDC);
}
