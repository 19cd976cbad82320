// One key drawn pressed or released straight onto the window, outside WM_PAINT,
// with the pressed key's note, accidental, ledger lines and letter.
#include "app/app.h"
#include "display/display.h"
#include "keys/keys.h"
#include "panels/panels.h"

int LastKeyX, KeyX, CurrentShape;

static const COLORREF Blue = 0xFF0000;
static const COLORREF Black = 0x000000;
static const COLORREF VeryLightGray = 0xE4E4E4;

// The ledger lines a note needs between its own position and the staff, from
// the farthest to the nearest, as y relative to KeyboardTop (each the NoteY of
// its note plus 70); 0 ends a set.
static const int LedgerSets[9][6] = {
    {0},
    {-28, -40, 0},                    // C2
    {-40, 0},                         // E2
    {-122, 0},                        // middle C
    {-202, 0},                        // A5
    {-214, -202, 0},                  // C6
    {-226, -214, -202, 0},            // E6
    {-238, -226, -214, -202, 0},      // G6
    {-250, -238, -226, -214, -202, 0} // B6
};

// White keys, by white column.
static const unsigned char WhiteLedgers[35] = {
    1, 2, 2, 0, 0, 0, 0,  // C2..B2
    0, 0, 0, 0, 0, 0, 0,  // C3..B3
    3, 0, 0, 0, 0, 0, 0,  // C4..B4
    0, 0, 0, 0, 0, 4, 4,  // C5..B5
    5, 5, 6, 6, 7, 7, 8,  // C6..B6
};

// Black keys written as sharps stand on the natural below: by the column of the
// white key to their right.
static const unsigned char SharpLedgers[35] = {
    0, 1, 2, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0,
    0, 3, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 4,
    0, 5, 5, 0, 6, 7, 7,
};

// Black keys written as flats stand on the natural above: by note, from 36.
static const unsigned char FlatLedgers[60] = {
    0, 2, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, // 36..47
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 48..59
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 60..71
    0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, // 72..83
    0, 5, 0, 6, 0, 0, 7, 0, 7, 0, 8, 0, // 84..95
};

static void DrawLedgerLines(int set, int left, int right)
{
    for (const int *y = LedgerSets[set]; *y != 0; y++) {
        MoveToEx(PaintDC, left, KeyboardTop + *y, NULL);
        LineTo(PaintDC, right, KeyboardTop + *y);
    }
}

static void WriteLetter(int letter, int x, int y)
{
    TextOutA(PaintDC, x, y, &LetterNames[letter], 1);
}

static void DrawBlackKey(int x, int column)
{
    int KT = KeyboardTop, W = WhiteKeyWidth, BK = BlackKeyWidth, n = CurrentNoteOut;
    if (KeyDown == 1) {
        SetTextColor(PaintDC, Blue);
        SelectObject(PaintDC, LetterFont);
        SetBkMode(PaintDC, TRANSPARENT);
        if (Accidental == 2) {
            // Db is named after the white key to its right, moved left towards the black key.
            int letter = column % 7;
            WriteLetter(letter, x - 20 + (W - LetterWidths[letter]) / 2, KT - 139);
        } else if (CurrentKey != 3) {
            // C#4's letter would stand on middle C's ledger line.
            int letter = (column - 1) % 7;
            WriteLetter(letter, x - (LetterWidths[letter] + W) / 2, KT - 139);
        }
        SelectObject(PaintDC, MusicFont);
        if (Accidental == 1)
            TextOutA(PaintDC, x - W / 3 - 26, NoteY[n], "#w", 2);
        else
            TextOutA(PaintDC, x - W / 3 + 5, NoteY[n + 1], "bw", 2);
        SetBkMode(PaintDC, OPAQUE);
        SelectObject(PaintDC, BlueBrush);
    } else {
        SelectObject(PaintDC, BlackBrush);
    }
    SetTextColor(PaintDC, Black);
    KeyX = x - W / 3;
    Rectangle(PaintDC, KeyX, KT, KeyX + BK, KT + 100);
    SelectObject(PaintDC, OldBrush);
    if (KeyDown == 1) {
        if (Accidental == 1)
            DrawLedgerLines(SharpLedgers[column], KeyX - BK, KeyX + W - BK);
        else
            DrawLedgerLines(FlatLedgers[n - 36], KeyX, KeyX + W);
    }
}

static void DrawWhiteKey(int x, int column)
{
    int KT = KeyboardTop, KL = KeyboardLeft, W = WhiteKeyWidth, BK = BlackKeyWidth, n = CurrentNoteOut;
    int letter = column % 7;
    if (KeyDown == 1) {
        SetTextColor(PaintDC, Blue);
        SelectObject(PaintDC, LetterFont);
        SetBkMode(PaintDC, TRANSPARENT);
        int noteX = x + (W - LetterWidths[letter]) / 2;
        if (CurrentKey != 16) // middle C's letter would stand on its own ledger line
            WriteLetter(letter, noteX, KT - 139);
        SelectObject(PaintDC, MusicFont);
        TextOutA(PaintDC, noteX, NoteY[n], "w", 1);
        SetTextColor(PaintDC, Black);
        DrawLedgerLines(WhiteLedgers[column], x, x + W);
        SetBkMode(PaintDC, OPAQUE);
        SelectObject(PaintDC, OldFont);
        SelectObject(PaintDC, BlueBrush);
    }
    // Released, the fresh device context still holds its default white brush.
    Rectangle(PaintDC, x, KT, x + W, KT + 150);
    if (KeyDown == 0 && KeysShown == 0) {
        SetTextColor(PaintDC, VeryLightGray);
        SelectObject(PaintDC, LetterFont);
        WriteLetter(letter, KL + column * W + (W - LetterWidths[letter]) / 2, KT + 110);
    }
    // The white rectangle has covered the upper part of the black neighbours.
    // While a scale is drawn upwards, a black scale note just below stays blue;
    // while one is erased, every key comes back black (B6 would otherwise
    // leave A#6 blue at the end of the F#6 scale).
    SelectObject(PaintDC, KeyDown == 1 && ScaleMark == n - 1 ? BlueBrush : BlackBrush);
    if (CurrentShape == 1 || CurrentShape == 3)
        Rectangle(PaintDC, x - W / 3, KT, x - W / 3 + BK, KT + 100);
    if (CurrentShape == 2)
        Rectangle(PaintDC, x + (2 * W) / 3, KT, x + (2 * W) / 3 + BK, KT + 100);
    if (CurrentShape == 3)
        Rectangle(PaintDC, x - W / 3 + W, KT, x - W / 3 + W + BK, KT + 100);
    SelectObject(PaintDC, OldBrush);
}

// Restores the scene band without any pressed key or note; the caller draws
// the keys still held again.
static void RestoreSceneBand()
{
    int width = ClientRect.right;
    BitBlt(PaintDC, 0, PaintTop, ClientRect.right, ClientRect.bottom, BackDC, 0, PaintTop, SRCCOPY);
    // The highest notes reach just above PaintTop, out of the restored band, at
    // the right end of the window: cover them with the empty strip to their left.
    BitBlt(PaintDC, width - 140, PaintTop - 20, 140, 20, PaintDC, width - 180, PaintTop - 20, SRCCOPY);
}

void DrawKey()
{
    // A pending repaint would paint over what is drawn here; it also makes sure
    // that the back buffer exists.
    UpdateWindow(MainWindow);
    PaintDC = GetDC(MainWindow);
    OldPen = (HPEN)SelectObject(PaintDC, GrayPen);
    OldFont = (HFONT)SelectObject(PaintDC, MusicFont);
    if (KeyDown == 0) {
        RestoreSceneBand();
        // Releasing the key of the test note asks for the next one.
        if (TestActive == 1 && CurrentNoteOut == TestNote)
            NewTestNote();
    }
    int column = KeyColumn(CurrentKey);
    int x = KeyboardLeft + column * WhiteKeyWidth;
    KeyX = x;
    LastKeyX = x;
    CurrentShape = KeyShape(CurrentKey);
    if (CurrentShape == 0)
        DrawBlackKey(x, column);
    else if (CurrentShape > 0)
        DrawWhiteKey(x, column);
    SelectObject(PaintDC, OldPen);
    SelectObject(PaintDC, OldFont);
    ReleaseDC(MainWindow, PaintDC);
}
