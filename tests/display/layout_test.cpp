// Layout figures from the client size, delivered as WM_SIZE to the window
// procedure: the program's own arithmetic, no window needed.
#include <string.h>

#include <gtest/gtest.h>

#include <string>

#include "app/app.h"
#include "display/display.h"
#include "tests/display/program_fixture.h"

namespace {

// Results are left in global variables, so each test calls this before it reads them. MAKELPARAM
// packs the width into the low 16 bits and the height into the high 16, and only these vary: the
// size type stays SIZE_MAXIMIZED, even for 0 by 0.
void Size(int width, int height)
{
    EXPECT_EQ(MainWndProc(NULL, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(width, height)), 0);
}

struct Vertical {
    int height, keyboardTop, paintTop, panelSize, panelRadius;
};

TEST(Layout, VerticalValuesHangFromTheBottomEdge)
{
    // The keyboard top is the height less 180 and the paint top the height less 440. The panel
    // size is the height less 470, capped at 252: 722 is the first height to reach the cap, and
    // 700 gives 230. Nothing is clamped at zero, so 400 gives -70. The radius is half the size,
    // truncated, so 1 gives 0.
    const Vertical cases[] = {
        {1000, 820, 560, 252, 126}, {722, 542, 282, 252, 126}, {700, 520, 260, 230, 115},
        {471, 291, 31, 1, 0},       {400, 220, -40, -70, -35}, {0, -180, -440, -470, -235},
    };
    for (const Vertical &c : cases) {
        SCOPED_TRACE(c.height);
        Size(1280, c.height);
        EXPECT_EQ(KeyboardTop, c.keyboardTop);
        EXPECT_EQ(PaintTop, c.paintTop);
        EXPECT_EQ(PanelSize, c.panelSize);
        EXPECT_EQ(PanelRadius, c.panelRadius);
        EXPECT_EQ(ClientRect.left, 0);
        EXPECT_EQ(ClientRect.top, 0);
        EXPECT_EQ(ClientRect.right, 1280);
        EXPECT_EQ(ClientRect.bottom, c.height);
    }
}

struct Horizontal {
    int width, whiteKeyWidth, blackKeyWidth, keyboardLeft;
};

TEST(Layout, KeyWidthsFollowTheWidthAndTheKeyboardIsCentred)
{
    // A white key is the width divided by 35, a black key two thirds of that, both truncated; half
    // of what 35 white keys leave over goes to the left. For 1280: 1280 / 35 = 36, 36 * 2 / 3 =
    // 24, and (1280 - 35 * 36) / 2 = 10. At 1366 one pixel is left over, which halves to 0.
    const Horizontal cases[] = {
        {1280, 36, 24, 10}, {1366, 39, 26, 0}, {1024, 29, 19, 4}, {800, 22, 14, 15}, {629, 17, 11, 17}, {0, 0, 0, 0},
    };
    for (const Horizontal &c : cases) {
        SCOPED_TRACE(c.width);
        Size(c.width, 1000);
        EXPECT_EQ(WhiteKeyWidth, c.whiteKeyWidth);
        EXPECT_EQ(BlackKeyWidth, c.blackKeyWidth);
        EXPECT_EQ(KeyboardLeft, c.keyboardLeft);
    }
}

TEST(Layout, SizesAreUnsignedSixteenBitWords)
{
    // 65535 must not be read as -1: the widths come from an unsigned low word.
    Size(65535, 65535);
    EXPECT_EQ(ClientRect.right, 65535);
    EXPECT_EQ(KeyboardTop, 65535 - 180);
    EXPECT_EQ(WhiteKeyWidth, 65535 / 35);
}

TEST(Layout, NotePositionsWidenTheGapBetweenTheStaves)
{
    // Height 1000 puts KeyboardTop at 820, so note 60 lies at 820 - 192 = 628.
    Size(1280, 1000);
    EXPECT_EQ(NoteY[60], 628);
    EXPECT_EQ(NoteY[61], 628);
    EXPECT_EQ(NoteY[62], 614);
    EXPECT_EQ(NoteY[95], 500);

    // Naturals C D E F G A B of each octave, relative to KeyboardTop.
    const int naturals[5][7] = {
        {-98, -104, -110, -116, -122, -128, -134},  {-140, -146, -152, -158, -164, -170, -176},
        {-192, -206, -212, -218, -224, -230, -236}, {-242, -248, -254, -260, -266, -272, -278},
        {-284, -290, -296, -302, -308, -314, -320},
    };
    // Semitones above C of the seven naturals; octave 2, step 1 is 36 + 24 + 2 = note 62.
    const int naturalSemitone[7] = {0, 2, 4, 5, 7, 9, 11};
    for (int octave = 0; octave < 5; octave++) {
        for (int step = 0; step < 7; step++) {
            int note = 36 + 12 * octave + naturalSemitone[step];
            SCOPED_TRACE(note);
            // Neighbouring naturals are 6 pixels apart, except around note 60: 16 from the B below
            // it (-176 to -192) and 14 to the D above it (-192 to -206).
            EXPECT_EQ(NoteY[note] - KeyboardTop, naturals[octave][step]);
            // A sharp shares the position of the natural below it.
            if (step != 2 && step != 6) {
                EXPECT_EQ(NoteY[note + 1], NoteY[note]);
            }
        }
    }
    // Fresh on every size: no stale positions from the last one.
    Size(1280, 700);
    EXPECT_EQ(NoteY[36], 700 - 180 - 98);
    EXPECT_EQ(NoteY[60], 700 - 180 - 192);
}

struct Corner {
    int x, y;
};

// Corners run clockwise from the top one, as offsets within a square of PanelSize a side.
void ExpectCorners(const Corner (&expected)[12])
{
    for (int i = 0; i < 12; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(KeyButtonX[i], expected[i].x);
        EXPECT_EQ(KeyButtonY[i], expected[i].y);
    }
}

TEST(Layout, KeyButtonCircleForRadius126)
{
    Size(1280, 1000);
    // Sideways offsets from the centre are 63 and 109, but the shorter vertical one is 62, not 63:
    // corner 2 is at 126 + 109 = 235 and 126 - 62 = 64.
    ExpectCorners({{126, 0}, {189, 17}, {235, 64}, {252, 126}, {235, 188}, {189, 235},
                   {126, 252}, {63, 235}, {17, 188}, {0, 126}, {17, 64}, {63, 17}});
}

TEST(Layout, KeyButtonCircleForAnOddPanelMeasuresTheLowerLeftFromPMinusR)
{
    // Height 701: P 231, R 115, P - R 116; a = d = 57, b = c = 99.
    Size(1280, 701);
    ASSERT_EQ(PanelSize, 231);
    // Corners 7, 8, 10 and 11 take y from 116 and x from 115. So corner 11 is at 115 - 57 = 58 and
    // 116 - 99 = 17, one pixel lower than its mirror image, corner 1, at 115 - 99 = 16.
    ExpectCorners({{115, 0}, {172, 16}, {214, 58}, {231, 115}, {214, 172}, {172, 214},
                   {115, 231}, {58, 215}, {16, 173}, {0, 115}, {16, 59}, {58, 17}});
}

TEST(Layout, KeyButtonCircleForANegativeRadiusTruncatesTowardZero)
{
    // Height 400: P -70, R -35; a = d = -17, b = c = -30.
    Size(1280, 400);
    // Rounding down would give -18 and -31 instead. With negative offsets the circle is mirrored:
    // corner 1 is at -35 - 17 = -52 and -35 + 30 = -5.
    ExpectCorners({{-35, 0}, {-52, -5}, {-65, -18}, {-70, -35}, {-65, -52}, {-52, -65},
                   {-35, -70}, {-18, -65}, {-5, -52}, {0, -35}, {-5, -18}, {-18, -5}});
}

TEST(Layout, MinimisingLaysOutZeroByZeroAndRestoringLaysOutAgain)
{
    Size(1366, 768);
    Size(0, 0);
    EXPECT_EQ(KeyboardTop, -180);
    EXPECT_EQ(PanelSize, -470);
    EXPECT_EQ(PanelRadius, -235);
    EXPECT_EQ(WhiteKeyWidth, 0);
    EXPECT_EQ(KeyboardLeft, 0);
    // Returning to the first size must give its figures again, with nothing kept from the zero
    // layout: 768 - 180 = 588 and 1366 / 35 = 39.
    Size(1366, 768);
    EXPECT_EQ(KeyboardTop, 588);
    EXPECT_EQ(WhiteKeyWidth, 39);
    EXPECT_EQ(NoteY[60], 588 - 192);
}

} // namespace

namespace {

// The measurements the first paint takes, on a memory DC with the music font.
class FirstPaintMeasurements : public testing::Test {
protected:
    // The measuring code reads these global fonts and PaintDC, so they must exist before it is
    // called. Negative heights ask for a character height in pixels rather than a cell height.
    void SetUp() override
    {
        std::string font = program_test::SourceDir() + "/fonts/MAESTRO_.TTF";
        ASSERT_GT(AddFontResourceA(font.c_str()), 0);
        MusicFont = CreateFontA(-48, 0, 0, 0, FW_NORMAL, 0, 0, 0, SYMBOL_CHARSET, OUT_STROKE_PRECIS,
                                CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH, "Maestro");
        LabelFont = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_STROKE_PRECIS,
                                CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
        LetterFont = CreateFontA(-29, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, OUT_STROKE_PRECIS,
                                 CLIP_STROKE_PRECIS, DRAFT_QUALITY, VARIABLE_PITCH | FF_SWISS, "Arial");
        PaintDC = CreateCompatibleDC(NULL);
    }
    void TearDown() override { DeleteDC(PaintDC); }
};

TEST_F(FirstPaintMeasurements, TheStaffRowFillsTheWidthUpTo128Segments)
{
    // The count is the width divided by 60, truncated and capped at 128: 65535 / 60 would be 1092,
    // and 59 has no room for one segment.
    const struct {
        int width;
        int count;
    } cases[] = {{65535, 128}, {1280, 1280 / 60}, {59, 0}, {0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        Size(c.width, 1000);
        // Overwriting the whole buffer removes any earlier terminator, so the length checked below
        // shows that the measurement wrote its own, even for a count of 0.
        memset(StaffString, 'x', sizeof StaffString);
        TakeFirstPaintMeasurements();
        // The expected counts assume a segment of 60 pixels, so another width ends the test here.
        ASSERT_EQ(StaffCharWidth, 60) << "the music font's staff segment";
        EXPECT_EQ(StaffCharCount, c.count);
        EXPECT_EQ(strlen(StaffString), (size_t)c.count);
        EXPECT_EQ(std::string(StaffString), std::string(c.count, '='));
    }
    EXPECT_GT(NoteHeadWidth, 0);
}

TEST_F(FirstPaintMeasurements, LabelAndLetterWidthsAreThoseOfTheirFonts)
{
    Size(1280, 1000);
    TakeFirstPaintMeasurements();
    HGDIOBJ old = SelectObject(PaintDC, LabelFont);
    for (int i = 0; i < 22; i++) {
        int white = 0, black = 0;
        // The BYTE cast keeps a character above 127 from being sign-extended into a huge character
        // code.
        GetCharWidth32A(PaintDC, (BYTE)WhiteKeyLabels[i], (BYTE)WhiteKeyLabels[i], &white);
        GetCharWidth32A(PaintDC, (BYTE)BlackKeyLabels[i], (BYTE)BlackKeyLabels[i], &black);
        EXPECT_EQ(WhiteLabelWidths[i], white) << WhiteKeyLabels[i];
        EXPECT_EQ(BlackLabelWidths[i], black) << BlackKeyLabels[i];
        EXPECT_GT(white, 0);
    }
    SelectObject(PaintDC, LetterFont);
    for (int i = 0; i < 7; i++) {
        int width = 0;
        GetCharWidth32A(PaintDC, (BYTE)LetterNames[i], (BYTE)LetterNames[i], &width);
        EXPECT_EQ(LetterWidths[i], width) << LetterNames[i];
        EXPECT_GT(width, WhiteLabelWidths[0]); // the bold letters are the larger font
    }
    // The font that was selected first goes back in, so neither global font is still selected when
    // TearDown deletes the DC.
    SelectObject(PaintDC, old);
}

} // namespace
