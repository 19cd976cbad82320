// The painted scene as the window shows it: staves, clefs, key signature or
// staff letters, keyboard labels and the keyboard, at the positions the layout
// computes for the window's size.
#include "tests/display/program_fixture.h"

#include <QWidget>

using namespace program_test;

namespace {

class SceneTest : public ProgramTest {
protected:
    // Some ink of the staff line at row y (lines are about one pixel thick).
    bool StaffLineAt(int x, int y) { return CountColor(x, y - 1, x + 1, y + 2, Black) > 0; }

    void ExpectStaff(int x, const int (&lines)[5])
    {
        for (int line : lines) {
            SCOPED_TRACE(line);
            EXPECT_TRUE(StaffLineAt(x, KeyboardTop + line));
            EXPECT_EQ(Pixel(x, KeyboardTop + line - 6), White); // the space above it
        }
    }

    // Outlines of the 2-pixel grey pen: a rectangle's left edge at l covers
    // columns l-1 and l, its right edge at r columns r-2 and r-1.
    void ExpectWhiteKeys(int y)
    {
        int W = WhiteKeyWidth;
        for (int c = 0; c < 35; c++) {
            SCOPED_TRACE(c);
            int x = ColumnX(c);
            EXPECT_EQ(Pixel(x - 1, y), Gray);
            EXPECT_EQ(Pixel(x, y), Gray);
            EXPECT_EQ(Pixel(x + 1, y), White);
            EXPECT_EQ(Pixel(x + W - 3, y), White);
            EXPECT_EQ(Pixel(x + W - 2, y), Gray);
        }
        EXPECT_EQ(Pixel(ColumnX(0) - 2, y), White);
        EXPECT_EQ(Pixel(ColumnX(35), y), White);
    }

    // The black keys of every octave start at these offsets from the octave's C.
    void ExpectBlackKeys(const int (&offsets)[5])
    {
        int y = KeyboardTop + 50, BK = BlackKeyWidth;
        for (int octave = 0; octave < 5; octave++)
            for (int offset : offsets) {
                int left = ColumnX(7 * octave) + offset;
                SCOPED_TRACE(left);
                EXPECT_EQ(Pixel(left - 2, y), White);
                EXPECT_EQ(Pixel(left - 1, y), Gray);
                EXPECT_EQ(Pixel(left + 1, y), Black);
                EXPECT_EQ(Pixel(left + BK - 3, y), Black);
                EXPECT_EQ(Pixel(left + BK - 2, y), Gray);
                EXPECT_EQ(Pixel(left + BK, y), White);
            }
    }
};

TEST_F(SceneTest, TheWindowFillsTheScreenAndIsLaidOutForIt)
{
    EXPECT_TRUE(FrameWidgetOf(MainWindow)->isMaximized());
    RECT client;
    GetClientRect(MainWindow, &client);
    EXPECT_EQ(ClientRect.right, client.right);
    EXPECT_EQ(ClientRect.bottom, client.bottom);
    ASSERT_EQ(WhiteKeyWidth, 36) << "the figures below are for a keyboard of 36-pixel keys";
}

TEST_F(SceneTest, GrandStaffWithClefsAndTheBarLineJoiningTheStaves)
{
    const int treble[5] = {-142, -154, -166, -178, -190};
    const int bass[5] = {-51, -63, -75, -87, -99};
    int KL = KeyboardLeft, KT = KeyboardTop;
    ExpectStaff(600, treble);
    ExpectStaff(600, bass);
    // The row is as long as the segments that fitted the first width.
    int end = KL + StaffCharCount * StaffCharWidth;
    EXPECT_EQ(StaffCharCount, ClientRect.right / StaffCharWidth);
    EXPECT_TRUE(StaffLineAt(end - 3, KT - 142));
    EXPECT_FALSE(StaffLineAt(end + 2, KT - 142));
    // Clefs: ink between the lines at the left end, none there further right.
    EXPECT_GT(CountInk(KL, KT - 160, KL + 40, KT - 159), 0);
    EXPECT_EQ(CountInk(600, KT - 160, 640, KT - 159), 0);
    EXPECT_GT(CountInk(KL, KT - 81, KL + 40, KT - 80), 0);
    EXPECT_EQ(CountInk(600, KT - 81, 640, KT - 80), 0);
    EXPECT_GT(TextMatch(MusicFont, "&", KL, KT - 224, Black), 0.8);
    EXPECT_GT(TextMatch(MusicFont, "?", KL, KT - 158, Black), 0.8);
    // One bar line from the top of the treble staff to the bottom of the bass staff.
    for (int y = KT - 188; y <= KT - 53; y += 5) {
        SCOPED_TRACE(y);
        EXPECT_GT(CountColor(KL - 2, y, KL + 3, y + 1, Black), 0);
    }
}

TEST_F(SceneTest, KeyboardOutlinesAtTheComputedColumns)
{
    ExpectWhiteKeys(KeyboardTop + 105);
    // W 36: the black keys of an octave start at 24, 60, 132, 168 and 204.
    const int offsets[5] = {24, 60, 132, 168, 204};
    ExpectBlackKeys(offsets);
    EXPECT_EQ(Pixel(ColumnX(3) + 18, KeyboardTop + 50), White); // no black key between E and F
}

TEST_F(SceneTest, KeyboardOutlinesAtOtherWidths)
{
    const struct {
        int width, whiteKeyWidth;
        int offsets[5];
    } cases[] = {
        {1100, 31, {20, 51, 113, 144, 175}},
        {1024, 29, {19, 48, 106, 135, 164}},
        {800, 22, {14, 36, 80, 102, 124}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        Resize(c.width, ClientRect.bottom);
        ASSERT_EQ(WhiteKeyWidth, c.whiteKeyWidth);
        ExpectWhiteKeys(KeyboardTop + 105);
        ExpectBlackKeys(c.offsets);
    }
}

TEST_F(SceneTest, EveryWhiteKeyIsDrawnWhenTheMarginIsWiderThanAKey)
{
    Resize(629, ClientRect.bottom);
    ASSERT_EQ(WhiteKeyWidth, 17);
    ASSERT_EQ(KeyboardLeft, 17);
    ExpectWhiteKeys(KeyboardTop + 105);
}

TEST_F(SceneTest, KeyboardLabelsInTheColoursOfTheirRows)
{
    const std::vector<COLORREF> colours = {SoftRed, Blue, LightGray};
    int KT = KeyboardTop, KL = KeyboardLeft, W = WhiteKeyWidth;
    for (int i = 0; i < 22; i++) {
        SCOPED_TRACE(i);
        int x = KL + (4 + i) * W + (W - WhiteLabelWidths[i]) / 2;
        EXPECT_EQ(InkColors(x, KT + 155, x + WhiteLabelWidths[i], KT + 172, colours),
                  std::set<COLORREF>{i < 10 ? SoftRed : Blue});
    }
    // The labels over boundaries without a black key: F J ' 4 8 -
    for (int i = 0; i < 22; i++) {
        SCOPED_TRACE(BlackKeyLabels[i]);
        bool noBlackKey = i == 3 || i == 6 || i == 10 || i == 13 || i == 17 || i == 20;
        COLORREF expected = noBlackKey ? LightGray : i < 10 ? SoftRed : Blue;
        int x = KL + 4 * W - W / 2 + i * W + (W - BlackLabelWidths[i]) / 2;
        EXPECT_EQ(InkColors(x, KT - 22, x + BlackLabelWidths[i], KT - 5, colours), std::set<COLORREF>{expected});
    }
}

TEST_F(SceneTest, StaffLettersStandAtFixedPlacesWhateverTheWidth)
{
    int KT = KeyboardTop;
    // "E" of the bottom treble line and "C" of middle C's ledger line at x 50,
    // "D" below the treble staff and "F" below the bass staff at x 65.
    const struct {
        int x, y;
        const char *letter;
    } letters[] = {{50, -152, "E"}, {50, -130, "C"}, {65, -145, "D"}, {65, -54, "F"}, {50, -61, "G"}};
    for (int width : {0, 1100}) {
        if (width)
            Resize(width, ClientRect.bottom);
        for (const auto &l : letters) {
            SCOPED_TRACE(l.letter);
            EXPECT_GT(TextMatch(LabelFont, l.letter, l.x, KT + l.y, SoftRed), 0.6);
        }
    }
    // The keyboard's letters, very light grey on each white key.
    for (int c : {0, 14, 34}) {
        int x = ColumnX(c) + (WhiteKeyWidth - LetterWidths[c % 7]) / 2;
        char letter[2] = {LetterNames[c % 7], 0};
        EXPECT_GT(TextMatch(LetterFont, letter, x, KT + 110, 0xE4E4E4), 0.9);
    }
}

TEST_F(SceneTest, KeyPanelShownWithCMajorHasNeitherKeySignatureNorLetters)
{
    KeysShown = 1;
    SelectedKey = 0;
    Resize(ClientRect.right, ClientRect.bottom);
    int KT = KeyboardTop, KL = KeyboardLeft;
    // The staff letters are gone: only the black of staves and clefs is left there.
    EXPECT_EQ(InkColors(0, KT - 210, 80, KT - 30, {SoftRed, Black}), std::set<COLORREF>{Black});
    EXPECT_EQ(CountInk(KL + 40, KT - 140, KL + 140, KT - 102), 0); // no accidental between the staves
    // No letters on the white keys either.
    EXPECT_EQ(CountColor(ColumnX(0), KT + 105, ColumnX(35), KT + 145, 0xE4E4E4), 0);
}

struct SignatureCase {
    int selectedKey, accidental;
    const char *glyph;
    std::vector<int> trebleY, bassY; // of accidentals 1..n
};

TEST_F(SceneTest, KeySignatures)
{
    const SignatureCase cases[] = {
        {6, 1, "#", {-260, -242, -266, -248, -230, -254}, {-157, -139, -163, -145, -127, -151}},
        {6, 2, "b", {-236, -254, -230, -248, -224, -242}, {-133, -151, -127, -145, -121, -139}},
        {2, 1, "#", {-260, -242}, {-157, -139}},
        {11, 1, "b", {-236}, {-133}},
        {9, 1, "b", {-236, -254, -230}, {-133, -151, -127}},
    };
    KeysShown = 1;
    for (const SignatureCase &sc : cases) {
        SCOPED_TRACE(testing::Message() << "key " << sc.selectedKey << " accidental " << sc.accidental);
        SelectedKey = sc.selectedKey;
        Accidental = sc.accidental;
        Resize(ClientRect.right, ClientRect.bottom);
        int KT = KeyboardTop, KL = KeyboardLeft;
        const char *other = sc.glyph[0] == '#' ? "b" : "#";
        for (size_t k = 1; k <= sc.trebleY.size(); k++) {
            int x = KL + 25 + 15 * (int)k;
            EXPECT_GT(TextMatch(MusicFont, sc.glyph, x, KT + sc.trebleY[k - 1], Black), 0.8) << k;
            EXPECT_GT(TextMatch(MusicFont, sc.glyph, x, KT + sc.bassY[k - 1], Black), 0.8) << k;
            EXPECT_LT(TextMatch(MusicFont, other, x, KT + sc.trebleY[k - 1], Black), 0.4) << k;
        }
        // Nothing after the last one.
        int after = KL + 25 + 15 * ((int)sc.trebleY.size() + 1) + 16;
        EXPECT_EQ(CountInk(after, KT - 140, after + 30, KT - 102), 0);
    }
}

TEST_F(SceneTest, ARepaintShowsNoPressedKeyEvenWhileItIsHeld)
{
    Key(true, 0x10); // Q: middle C
    int x = ColumnX(14);
    ASSERT_EQ(Pixel(x + 18, KeyboardTop + 130), Blue);
    InvalidateRect(MainWindow, &ClientRect, FALSE);
    PumpMessages();
    EXPECT_EQ(Pixel(x + 18, KeyboardTop + 130), White);
    EXPECT_EQ(CountColor(x - 10, NoteY[60], x + 40, NoteY[60] + 90, Blue), 0);
    EXPECT_EQ(Held(), std::vector<int>{16});
}

TEST_F(SceneTest, TheStaffRowKeepsTheLengthOfTheFirstPaint)
{
    int firstCount = StaffCharCount;
    Resize(800, ClientRect.bottom);
    EXPECT_EQ(StaffCharCount, firstCount);
    EXPECT_TRUE(StaffLineAt(KeyboardLeft + firstCount * StaffCharWidth - 3, KeyboardTop - 142));
}

} // namespace
