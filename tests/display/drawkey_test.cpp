// What pressing and releasing keys leaves on the window: the key, its note on
// the staff with accidental, ledger lines and letter, and the restore of the
// scene band with the redraw of the keys still held.
#include "tests/display/program_fixture.h"

using namespace program_test;

namespace {

// The eight heights a ledger line can have, relative to KeyboardTop.
const int LedgerHeights[8] = {-28, -40, -122, -202, -214, -226, -238, -250};

class DrawKeyTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        ASSERT_EQ(WhiteKeyWidth, 36);
    }

    // The mouse held down on the white key of a column, or on the black key
    // left of it (upper third of the column).
    void PressWhite(int column) { Press(ColumnX(column) + WhiteKeyWidth / 2, KeyboardTop + 130); }
    void PressBlackLeftOf(int column) { Press(ColumnX(column) + 2, KeyboardTop + 50); }
    void Press(int x, int y)
    {
        pressedX = x;
        pressedY = y;
        Mouse(QEvent::MouseMove, x, y, Qt::NoButton, Qt::NoButton); // the pointer comes first
        Mouse(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
    }
    void Release() { Mouse(QEvent::MouseButtonRelease, pressedX, pressedY, Qt::LeftButton, Qt::NoButton); }

    // A 2-pixel grey line from left to right at y covers columns left-1 ..
    // right (the pen's round caps) and rows y-1 and y. Exactly the given
    // heights carry one.
    void ExpectLedgerLines(int left, int right, const std::vector<int> &heights)
    {
        for (int h : LedgerHeights) {
            SCOPED_TRACE(h);
            int y = KeyboardTop + h;
            bool wanted = std::find(heights.begin(), heights.end(), h) != heights.end();
            if (wanted) {
                EXPECT_EQ(Pixel(left - 1, y - 1), Gray);
                EXPECT_EQ(Pixel(left, y), Gray);
                EXPECT_EQ(Pixel(right, y), Gray);
                EXPECT_NE(Pixel(left - 2, y), Gray);
                EXPECT_NE(Pixel(right + 1, y), Gray);
            } else {
                EXPECT_NE(Pixel(left, y), Gray);
                EXPECT_NE(Pixel(right - 1, y), Gray);
            }
        }
    }

    int pressedX = 0, pressedY = 0;
};

struct LedgerCase {
    const char *name;
    int column;
    bool black;     // the black key left of the column
    int accidental; // how black keys are written
    std::vector<int> heights;
};

TEST_F(DrawKeyTest, LedgerLinesFromTheNoteBackToTheStaff)
{
    const LedgerCase cases[] = {
        {"C2", 0, false, 1, {-28, -40}},
        {"E2", 2, false, 1, {-40}},
        {"F2", 3, false, 1, {}},
        {"C4", 14, false, 1, {-122}},
        {"D4", 15, false, 1, {}},
        {"G5", 25, false, 1, {}},
        {"B5", 27, false, 1, {-202}},
        {"D6", 29, false, 1, {-214, -202}},
        {"F6", 31, false, 1, {-226, -214, -202}},
        {"A6", 33, false, 1, {-238, -226, -214, -202}},
        {"B6", 34, false, 1, {-250, -238, -226, -214, -202}},
        {"C#2", 1, true, 1, {-28, -40}},
        {"D#2", 2, true, 1, {-40}},
        {"C#4", 15, true, 1, {-122}},
        {"G#5", 26, true, 1, {}},
        {"A#5", 27, true, 1, {-202}},
        {"D#6", 30, true, 1, {-214, -202}},
        {"F#6", 32, true, 1, {-226, -214, -202}},
        {"A#6", 34, true, 1, {-238, -226, -214, -202}},
        {"Db2", 1, true, 2, {-40}},
        {"Eb2", 2, true, 2, {-40}},
        {"Db4", 15, true, 2, {}},
        {"Ab5", 26, true, 2, {-202}},
        {"Db6", 29, true, 2, {-214, -202}},
        {"Eb6", 30, true, 2, {-226, -214, -202}},
        {"Gb6", 32, true, 2, {-238, -226, -214, -202}},
        {"Bb6", 34, true, 2, {-250, -238, -226, -214, -202}},
    };
    int W = WhiteKeyWidth, BK = BlackKeyWidth;
    for (const LedgerCase &c : cases) {
        SCOPED_TRACE(c.name);
        Accidental = c.accidental;
        int x = ColumnX(c.column);
        if (!c.black) {
            PressWhite(c.column);
            ExpectLedgerLines(x, x + W, c.heights);
        } else {
            PressBlackLeftOf(c.column);
            int keyX = x - W / 3;
            if (c.accidental == 1) // across the white column left of the key, where a sharp's note stands
                ExpectLedgerLines(keyX - BK, keyX + W - BK, c.heights);
            else
                ExpectLedgerLines(keyX, keyX + W, c.heights);
        }
        Release();
        ExpectLedgerLines(x, x + W, {}); // wiped by the release
    }
}

TEST_F(DrawKeyTest, PressedWhiteKeyWithItsNoteAndLetterAndBlackNeighbours)
{
    int KT = KeyboardTop, W = WhiteKeyWidth, x = ColumnX(15);
    Key(true, 0x11); // W: D4
    EXPECT_EQ(Pixel(x + W / 2, KT + 130), Blue);
    EXPECT_EQ(Pixel(x + W / 2, KT + 105), Blue);
    EXPECT_EQ(Pixel(x + 2, KT + 120), Blue); // the white letter is not drawn on a pressed key
    // C#4 and D#4 are drawn black again over the blue rectangle.
    EXPECT_EQ(Pixel(x + 2, KT + 50), Black);
    EXPECT_EQ(Pixel(x + 26, KT + 50), Black);
    EXPECT_EQ(Pixel(x + 18, KT + 50), Blue);
    int letterX = x + (W - LetterWidths[1]) / 2;
    EXPECT_GT(TextMatch(LetterFont, "D", letterX, KT - 139, Blue), 0.6);
    EXPECT_GT(TextMatch(MusicFont, "w", letterX, NoteY[62], Blue), 0.6);
    EXPECT_EQ(NoteY[62], KT - 206);
}

// The head of a note drawn at NoteY is centred 70 pixels lower: middle C on its
// ledger line, without a letter.
TEST_F(DrawKeyTest, MiddleCSitsOnItsLedgerLineWithoutALetter)
{
    int KT = KeyboardTop, W = WhiteKeyWidth, x = ColumnX(14);
    Key(true, 0x10); // Q
    int noteX = x + (W - LetterWidths[0]) / 2;
    EXPECT_GT(TextMatch(MusicFont, "w", noteX, NoteY[60], Blue), 0.8);
    EXPECT_LT(TextMatch(LetterFont, "C", noteX, KT - 139, Blue), 0.3);
    int top = -1, bottom = -1;
    for (int y = NoteY[60] + 40; y < NoteY[60] + 100; y++)
        if (CountColor(noteX, y, noteX + NoteHeadWidth, y + 1, Blue) > 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    ASSERT_GE(top, 0);
    EXPECT_NEAR((top + bottom) / 2.0, NoteY[60] + 70, 1.0);
    EXPECT_NEAR(NoteY[60] + 70, KT - 122, 0);
    EXPECT_EQ(Pixel(x, KT - 122), Gray);
}

TEST_F(DrawKeyTest, BlackKeysAsSharpsAndAsFlats)
{
    int KT = KeyboardTop, W = WhiteKeyWidth, x = ColumnX(15), keyX = x - W / 3;
    // Sharps: "#w" on C4's position, no letter for C#4 (it would sit on the ledger line).
    Key(true, 0x03); // 2: C#4
    EXPECT_EQ(Pixel(keyX + 1, KT + 50), Blue);
    EXPECT_EQ(Pixel(keyX + 12, KT + 99 - 2), Blue);
    EXPECT_GT(TextMatch(MusicFont, "#w", x - W / 3 - 26, NoteY[61], Blue), 0.8);
    EXPECT_EQ(CountColor(x - 40, KT - 139, x + 40, KT - 125, Blue) -
                  CountColor(x - 40, KT - 139, x - 10, KT - 125, Blue),
              CountColor(x - 10, KT - 139, x + 40, KT - 125, Blue));
    EXPECT_LT(TextMatch(LetterFont, "C", x - (LetterWidths[0] + W) / 2, KT - 139, Blue), 0.3);
    Key(false, 0x03);
    // Flats: "bw" on D4's position and the letter D moved 20 pixels left.
    Accidental = 2;
    Key(true, 0x03);
    EXPECT_GT(TextMatch(MusicFont, "bw", x - W / 3 + 5, NoteY[62], Blue), 0.8);
    EXPECT_LT(TextMatch(MusicFont, "#w", x - W / 3 - 26, NoteY[61], Blue), 0.3);
    EXPECT_GT(TextMatch(LetterFont, "D", x - 20 + (W - LetterWidths[1]) / 2, KT - 139, Blue), 0.5);
    // A sharp elsewhere is named after the white key to its left.
    Key(false, 0x03);
    Accidental = 1;
    Key(true, 0x04); // 3: D#4
    EXPECT_GT(TextMatch(LetterFont, "D", ColumnX(16) - (LetterWidths[1] + W) / 2, KT - 139, Blue), 0.6);
}

TEST_F(DrawKeyTest, ReleaseRestoresTheBandAndRedrawsTheKeysStillHeld)
{
    int KT = KeyboardTop, W = WhiteKeyWidth, c4 = ColumnX(14), d4 = ColumnX(15);
    Key(true, 0x10); // Q: C4
    Key(true, 0x11); // W: D4
    ASSERT_EQ(Pixel(c4 + W / 2, KT + 130), Blue);
    Key(false, 0x10);
    EXPECT_EQ(Pixel(c4 + W / 2, KT + 130), White);
    EXPECT_NE(Pixel(c4, KT - 122), Gray); // middle C's ledger line went with its note
    EXPECT_EQ(CountColor(c4 - 5, KT - 135, c4 + 17, KT - 105, Blue), 0);
    EXPECT_EQ(Pixel(d4 + W / 2, KT + 130), Blue);
    int letterX = d4 + (W - LetterWidths[1]) / 2;
    EXPECT_GT(TextMatch(MusicFont, "w", letterX, NoteY[62], Blue), 0.6);
    EXPECT_EQ(Held(), std::vector<int>{17});
    // The released key shows its light letter again.
    char letter[2] = {LetterNames[0], 0};
    EXPECT_GT(TextMatch(LetterFont, letter, c4 + (W - LetterWidths[0]) / 2, KT + 110, 0xE4E4E4), 0.9);
    Key(false, 0x11);
    EXPECT_EQ(Pixel(d4 + W / 2, KT + 130), White);
    // Nothing blue left on the staff or the keys (the labels of the upper rows are blue).
    EXPECT_EQ(CountColor(0, PaintTop, ClientRect.right, KT - 25, Blue), 0);
    EXPECT_EQ(CountColor(0, KT, ClientRect.right, KT + 150, Blue), 0);
}

TEST_F(DrawKeyTest, ReleaseCoversTheStripAboveTheBandAtTheRightEnd)
{
    int width = ClientRect.right, y = PaintTop - 10;
    const COLORREF Red = 0x0000FF, Green = 0x00FF00;
    HDC dc = GetDC(MainWindow);
    HBRUSH red = CreateSolidBrush(Red), green = CreateSolidBrush(Green);
    RECT source = {width - 172, y, width - 168, y + 4};  // only in the strip copied from
    RECT target = {width - 22, y, width - 18, y + 4};    // in the strip copied to
    RECT outside = {width - 22, PaintTop - 30, width - 18, PaintTop - 26}; // above both
    FillRect(dc, &source, red);
    FillRect(dc, &target, green);
    FillRect(dc, &outside, green);
    ReleaseDC(MainWindow, dc);
    DeleteObject(red);
    DeleteObject(green);

    Key(true, 0x10);
    Key(false, 0x10);
    EXPECT_EQ(Pixel(width - 170, y + 1), Red);
    EXPECT_EQ(Pixel(width - 130, y + 1), Red);   // moved 40 pixels right
    EXPECT_EQ(Pixel(width - 20, y + 1), White);  // overwritten from 40 pixels left
    EXPECT_EQ(Pixel(width - 20, PaintTop - 28), Green);
}

TEST_F(DrawKeyTest, KeysOf31PixelsDrawBlackKeysOnePixelRightOfThePaintedOnes)
{
    Resize(1100, ClientRect.bottom);
    ASSERT_EQ(WhiteKeyWidth, 31);
    int KT = KeyboardTop, x = ColumnX(15);
    int painted = ColumnX(14) + 20, drawn = x - 31 / 3;
    ASSERT_EQ(drawn, painted + 1);
    Key(true, 0x03); // C#4
    EXPECT_EQ(Pixel(painted - 1, KT + 50), Gray); // the painted outline still shows
    EXPECT_EQ(Pixel(drawn - 1, KT + 50), Gray);
    EXPECT_EQ(Pixel(drawn, KT + 50), Gray);
    EXPECT_EQ(Pixel(drawn + 1, KT + 50), Blue);
    EXPECT_EQ(Pixel(drawn + BlackKeyWidth - 3, KT + 50), Blue);
    EXPECT_EQ(Pixel(drawn + BlackKeyWidth - 2, KT + 50), Gray);
}

// A scale is drawn upwards one note at a time; a white scale note keeps the
// black scale note just below it blue when it paints over its neighbours.
TEST_F(DrawKeyTest, AScaleKeepsItsBlackNotesBlue)
{
    ScaleShown = 1;
    Key(true, 0x11); // W: the scale of D major, D4 to C#5
    int y = KeyboardTop + 50;
    EXPECT_EQ(Pixel(ColumnX(18), y), Blue);  // F#4, painted over by G4 and drawn blue again
    EXPECT_EQ(Pixel(ColumnX(19), y), Black); // G#4, blue with G4's neighbours, black again with A4's
    EXPECT_EQ(Pixel(ColumnX(22), y), Blue);  // C#5
    EXPECT_EQ(Pixel(ColumnX(16), y), Black); // D#4
    for (int column : {15, 16, 18, 19, 20}) // D E G A B
        EXPECT_EQ(Pixel(ColumnX(column) + 18, KeyboardTop + 130), Blue) << column;
    for (int column : {17, 21}) // F and C are not in it
        EXPECT_EQ(Pixel(ColumnX(column) + 18, KeyboardTop + 130), White) << column;
}

} // namespace
