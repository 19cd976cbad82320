// The key panel: the circle of key buttons, sharps or flats, the key
// signature they show, and the scale display.
#include "panel_fixture.h"

using namespace panel_test;

namespace {

class KeyPanelTest : public PanelTest {
protected:
    // The key signature on the treble staff: +n sharps, -n flats, 0 none.
    int SignatureShown()
    {
        const int SharpY[6] = {-260, -242, -266, -248, -230, -254};
        const int FlatY[6] = {-236, -254, -230, -248, -224, -242};
        int KT = KeyboardTop, KL = KeyboardLeft;
        int sharps = 0, flats = 0;
        for (int k = 1; k <= 6; k++) {
            int x = KL + 25 + 15 * k;
            sharps += TextMatch(MusicFont, "#", x, KT + SharpY[k - 1], Black) > 0.8;
            flats += TextMatch(MusicFont, "b", x, KT + FlatY[k - 1], Black) > 0.8;
        }
        return sharps - flats;
    }

    void ExpectOnlyChecked(int key)
    {
        EXPECT_EQ(CheckedOf(KeyButtons, 12), std::vector<int>{key});
        EXPECT_EQ(SelectedKey, key);
    }
};

const std::vector<int> DMajorFrom62 = {62, 64, 66, 67, 69, 71, 73};

} // namespace

TEST_F(KeyPanelTest, FirstShowPlacesTheCircle)
{
    Command(KeysCommand);
    EXPECT_EQ(KeysShown, 1);
    const char *labels[12] = {"C ", "G ", "D ", "A ", "E ", "B ", "F#", "Db", "Ab", "Eb", "Bb", "F "};
    // The clock positions of a circle of radius 126.
    const QPoint corners[12] = {{126, 0},   {189, 17},  {235, 64}, {252, 126}, {235, 188}, {189, 235},
                                {126, 252}, {63, 235}, {17, 188}, {0, 126},   {17, 64},   {63, 17}};
    for (int i = 0; i < 12; i++) {
        EXPECT_EQ(Label(KeyButtons[i]), labels[i]);
        EXPECT_EQ(Place(KeyButtons[i]), QRect(corners[i], QSize(50, 30))) << i;
    }
    EXPECT_EQ(Label(ShowScaleButton), "Show Scale");
    EXPECT_EQ(Place(ShowScaleButton), QRect(91, 126, 120, 30));
    ExpectOnlyChecked(0);
    EXPECT_FALSE(Checked(ShowScaleButton));
    EXPECT_EQ(SignatureShown(), 0);
    EXPECT_EQ(ButtonWidgetCount(), 13);

    // A resize moves every button to the new circle and keeps the choice.
    Push(KeyButtons[4]);
    Resize(1280, 700); // PanelSize 230, radius 115
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(Place(KeyButtons[i]).topLeft(), QPoint(KeyButtonX[i], KeyButtonY[i])) << i;
    EXPECT_EQ(Place(KeyButtons[0]).topLeft(), QPoint(115, 0));
    EXPECT_EQ(Place(KeyButtons[6]).topLeft(), QPoint(115, 230));
    EXPECT_EQ(Place(ShowScaleButton).topLeft(), QPoint(80, 115));
    ExpectOnlyChecked(4);
    EXPECT_EQ(ButtonWidgetCount(), 13);

    Command(KeysCommand);
    EXPECT_EQ(KeysShown, 0);
    EXPECT_EQ(KeyButtons[0], nullptr);
    EXPECT_EQ(ButtonWidgetCount(), 0);
}

TEST_F(KeyPanelTest, EachKeySetsItsAccidentalAndSignature)
{
    struct Case {
        int key;
        int accidentalBefore;
        int accidentalAfter;
        int signature; // +sharps, -flats
    };
    const Case cases[] = {
        {0, 1, 1, 0},   {0, 2, 2, 0},    {1, 2, 1, 1},    {2, 2, 1, 2},    {3, 2, 1, 3},    {4, 2, 1, 4},
        {5, 2, 1, 5},   {6, 1, 1, 6},    {6, 2, 2, -6},   {7, 1, 2, -5},   {8, 1, 2, -4},   {9, 1, 2, -3},
        {10, 1, 2, -2}, {11, 1, 2, -1},  {1, 1, 1, 1},    {11, 2, 2, -1},
    };
    Command(KeysCommand);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " after accidental " << c.accidentalBefore);
        Command(2048 + c.accidentalBefore);
        Push(KeyButtons[c.key]);
        ExpectOnlyChecked(c.key);
        EXPECT_EQ(Accidental, c.accidentalAfter);
        EXPECT_EQ(Label(KeyButtons[6]), c.accidentalAfter == 1 ? "F#" : "Gb");
        EXPECT_EQ(SignatureShown(), c.signature);
        EXPECT_EQ(ButtonWidgetCount(), 13);
        // Pushing it again applies the same rule and keeps it checked.
        Push(KeyButtons[c.key]);
        ExpectOnlyChecked(c.key);
        EXPECT_EQ(Accidental, c.accidentalAfter);
    }
}

TEST_F(KeyPanelTest, AccidentalMenuRelabelsKey6)
{
    // Hidden, only the value changes; the next show labels key 6 by it.
    Command(FlatsCommand);
    EXPECT_EQ(Accidental, 2);
    Command(KeysCommand);
    EXPECT_EQ(Label(KeyButtons[6]), "Gb");
    Push(KeyButtons[6]);
    EXPECT_EQ(SignatureShown(), -6);
    // With key 6 selected the other accidental relabels it and keeps it checked.
    Command(SharpsCommand);
    EXPECT_EQ(Label(KeyButtons[6]), "F#");
    ExpectOnlyChecked(6);
    EXPECT_EQ(SignatureShown(), 6);
    EXPECT_EQ(ButtonWidgetCount(), 13);
    // Ids of the range that are no menu item change nothing.
    for (int id : {2047, 2048, 2051, 2303})
        Command(id);
    EXPECT_EQ(Accidental, 1);
}

TEST_F(KeyPanelTest, ScaleDisplayDrawsWithoutSounding)
{
    Command(KeysCommand);
    Push(KeyButtons[2]); // "D "
    SentSince();
    Push(ShowScaleButton);
    EXPECT_EQ(ScaleShown, 1);
    EXPECT_TRUE(Checked(ShowScaleButton));
    EXPECT_EQ(PressedKeys(), DMajorFrom62);
    // Written with sharps: F#4 is "#w" on F4's place.
    int KT = KeyboardTop;
    EXPECT_EQ(Accidental, 1);
    EXPECT_GT(CountColor(0, KT - 240, ClientRect.right, KT - 140, Blue), 0);

    // A played key draws its own scale and sounds nothing.
    Key(true, 0x10); // C4
    for (int n : {60, 62, 64, 65, 67, 69, 71})
        EXPECT_TRUE(DrawnPressed(n)) << n;
    Key(false, 0x10);
    EXPECT_TRUE(PressedKeys().empty());

    // Another key while the display is on: its scale replaces the old one.
    Push(KeyButtons[9]); // "Eb"
    EXPECT_EQ(Accidental, 2);
    EXPECT_EQ(PressedKeys(), (std::vector<int>{63, 65, 67, 68, 70, 72, 74}));
    EXPECT_TRUE(SentSince().empty());

    // Off: the drawing goes and keys sound again.
    Push(ShowScaleButton);
    EXPECT_EQ(ScaleShown, 0);
    EXPECT_FALSE(Checked(ShowScaleButton));
    EXPECT_TRUE(PressedKeys().empty());
    EXPECT_TRUE(SentSince().empty());
    Key(true, 0x10);
    EXPECT_EQ(NotesOn(SentSince()), std::vector<int>{60});
    Key(false, 0x10);
}

// Releasing a scale restores every key, whatever its tonic; before the mend
// the F#6 scale left A#6 blue and the E6 scale G#6.
TEST_F(KeyPanelTest, NoKeyStaysPressedAfterAnyScale)
{
    Command(KeysCommand);
    Push(ShowScaleButton);
    Push(ShowScaleButton);
    Push(ShowScaleButton); // on again, C major drawn
    for (int tonic = 36; tonic <= 95; tonic++) {
        ClickKey(tonic);
        EXPECT_EQ(PressedKeys(), std::vector<int>{}) << "tonic " << tonic;
    }
    // The key panel's own F#/Gb scale from 66 too.
    Push(KeyButtons[6]);
    Push(ShowScaleButton);
    EXPECT_EQ(PressedKeys(), std::vector<int>{});
}

TEST_F(KeyPanelTest, HidingTurnsTheScaleDisplayOffAndResizeKeepsIt)
{
    Command(KeysCommand);
    Push(ShowScaleButton);
    Resize(1280, 800);
    EXPECT_EQ(ScaleShown, 1);
    EXPECT_TRUE(Checked(ShowScaleButton));
    EXPECT_TRUE(PressedKeys().empty()); // the repaint wiped the drawing
    Command(KeysCommand);
    EXPECT_EQ(ScaleShown, 0);
    SentSince();
    Key(true, 0x10);
    EXPECT_EQ(NotesOn(SentSince()), std::vector<int>{60});
    Key(false, 0x10);
    Command(KeysCommand);
    EXPECT_FALSE(Checked(ShowScaleButton));
    ExpectOnlyChecked(0);
}
