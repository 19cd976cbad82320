// The computer keyboard and the mouse: which key a message plays, and the
// glissando that slides the note from key to key while the button is held.
#include "tests/keys/engine.h"

namespace {

// Pointer positions are unsigned 16-bit values, so a keyboard a little away
// from the window's left edge is needed to point just left of it.
const int W = 36, KL = 50, KT = 820;

class PlayingInput : public NoteEngine {
protected:
    void SetUp() override
    {
        NoteEngine::SetUp();
        // A fixed layout so that positions can be written down; W a multiple
        // of 3 keeps the thirds exact.
        WhiteKeyWidth = W;
        BlackKeyWidth = (2 * W) / 3;
        KeyboardLeft = KL;
        KeyboardTop = KT;
        DefaultVelocity = 100;
    }
};

LPARAM KeyLParam(int scanCode, bool down, bool repeat = false, bool extended = false)
{
    LPARAM lParam = 1 | (LPARAM)scanCode << 16;
    if (extended)
        lParam |= (LPARAM)1 << 24;
    if (repeat || !down)
        lParam |= (LPARAM)1 << 30;
    if (!down)
        lParam |= (LPARAM)1 << 31;
    return lParam;
}

void Move(int x, int y, WPARAM buttons = 0)
{
    HandleMouseMove(buttons, MAKELPARAM(x, y));
}

void Click(int x, int y)
{
    Move(x, y);
    HandleButtonDown();
}

void LiftButton(int x, int y)
{
    Move(x, y);
    HandleButtonUp();
}

int Col(int column)
{
    return KL + column * W;
}

// What a click with no chord selected sends: the note released, then pressed.
std::vector<DWORD> Struck(int note)
{
    return {NoteOffMessage(note), NoteOnMessage(note, 100)};
}

} // namespace

TEST_F(PlayingInput, HoldingAKeyPlaysOneNote)
{
    HandleKeyDown(KeyLParam(0x10, true)); // Q
    EXPECT_EQ(Sent(), Messages({NoteOnMessage(60, 100)}));
    HandleKeyDown(KeyLParam(0x10, true, true));
    HandleKeyDown(KeyLParam(0x10, true, true));
    EXPECT_TRUE(Sent().empty());
    HandleKeyUp(KeyLParam(0x10, false));
    EXPECT_EQ(Sent(), Messages({0x3C90}));
    EXPECT_EQ(HeldKeys[0], 0);

    DefaultVelocity = 63;
    HandleKeyDown(KeyLParam(0x2C, true)); // Z
    EXPECT_EQ(Sent(), Messages({NoteOnMessage(43, 63)}));
}

TEST_F(PlayingInput, KeysWithoutANotePlayNothing)
{
    for (int scanCode : {0x21, 0x02, 0x00, 0x36, 0x48, 0xFF}) {
        SCOPED_TRACE(scanCode);
        HandleKeyDown(KeyLParam(scanCode, true));
        EXPECT_EQ(CurrentKey, scanCode);
        HandleKeyUp(KeyLParam(scanCode, false));
        EXPECT_TRUE(Sent().empty());
    }
}

TEST_F(PlayingInput, TheExtendedFlagIsNotLookedAt)
{
    HandleKeyDown(KeyLParam(0x35, true, false, true)); // keypad divide
    EXPECT_EQ(Sent(), Messages({NoteOnMessage(59, 100)}));
    HandleKeyUp(KeyLParam(0x35, false));
    EXPECT_EQ(Sent(), Messages({NoteOffMessage(59)}));
}

// Inside the black-key band the outer thirds of a column belong to its black
// neighbours (or to the white key where it has none).
TEST_F(PlayingInput, ClickPlaysTheKeyUnderThePointer)
{
    struct Case { int column, offset, y, note; };
    const Case cases[] = {
        {15, 11, KT + 100, 61}, {15, 0, KT + 100, 61}, {15, 12, KT + 100, 62},
        {15, 24, KT + 100, 62}, {15, 25, KT + 100, 63}, {15, 35, KT + 100, 63},
        {15, 0, KT + 101, 62},  {15, 35, KT + 101, 62}, {15, 5, KT + 1, 61},
        {14, 5, KT + 50, 60},   {16, 30, KT + 50, 64},  {0, 1, KT + 50, 36},
        {34, 35, KT + 149, 95}, {34, 35, KT + 50, 95},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << Col(c.column) + c.offset << " y " << c.y);
        Click(Col(c.column) + c.offset, c.y);
        EXPECT_EQ(Sent(), Struck(c.note));
        EXPECT_EQ(CurrentKey, NoteToKey(c.note));
        ForgetHeldKeys();
    }
}

TEST_F(PlayingInput, ClicksOnTheEdgesPlayNothing)
{
    const POINT outside[] = {
        {KL, KT + 120}, {KL + 35 * W, KT + 120}, {KL + 100, KT}, {KL + 100, KT + 150}, {KL - 5, KT + 120},
    };
    for (const POINT &p : outside) {
        Click(p.x, p.y);
        EXPECT_TRUE(Sent().empty()) << p.x << "," << p.y;
    }
    Click(KL + 1, KT + 149);
    EXPECT_EQ(Sent(), Struck(36));
}

// With no chord the clicked note is released first, also when the computer
// keyboard holds it; the release may redraw another held key, and the click
// must still record its own.
TEST_F(PlayingInput, ClickStrikesASoundingKeyAnew)
{
    HandleKeyDown(KeyLParam(0x10, true)); // Q, C4
    HandleKeyDown(KeyLParam(0x11, true)); // W, D4
    Sent();
    Click(Col(14) + 5, KT + 120);
    EXPECT_EQ(Sent(), Struck(60));
    EXPECT_EQ(HeldKeys[0], 16);
    EXPECT_EQ(HeldKeys[1], 17);
    EXPECT_EQ(HeldKeys[2], 0);
}

TEST_F(PlayingInput, ClickWithAChordPressesWithoutReleasing)
{
    ChordType = 1;
    Click(Col(14) + 5, KT + 120);
    EXPECT_EQ(Sent(), Messages({NoteOnMessage(60, 100), NoteOnMessage(64, 100), NoteOnMessage(67, 100)}));
}

// The button-up releases the key the button pressed, with its chord, wherever
// the pointer is then: over another key (Shift held, or a panel shown, stops
// the glissando), above, below or beside the keyboard. A key held from the
// computer keyboard meanwhile is left alone.
TEST_F(PlayingInput, ButtonUpReleasesTheKeyTheButtonPressed)
{
    struct Where { int x, y; };
    const Where releases[] = {
        {Col(16) + 5, KT + 120}, {Col(15) + 5, KT + 101}, {Col(15) + 5, KT - 400}, {KL - 1, KT - 50},
        {KL - 36, KT + 120},     {KL + 35 * W, KT + 120}, {KL + 35 * W - 1, KT + 300},
    };
    struct Setting { int chordsShown, chordType; WPARAM buttons; std::vector<int> clicked, typed; };
    const Setting settings[] = {
        {0, 0, MK_LBUTTON | MK_SHIFT, {60}, {62}},
        {1, 0, MK_LBUTTON, {60}, {62}},
        {1, 5, MK_LBUTTON, {60, 64, 67, 70}, {62, 66, 69, 72}},
    };
    auto offs = [](const std::vector<int> &notes) {
        std::vector<DWORD> messages;
        for (int note : notes)
            messages.push_back(NoteOffMessage(note));
        return messages;
    };
    for (const Setting &s : settings) {
        for (const Where &w : releases) {
            SCOPED_TRACE(testing::Message() << "chord " << s.chordType << " x " << w.x << " y " << w.y);
            ChordsShown = s.chordsShown;
            ChordType = s.chordType;
            ForgetHeldKeys();
            HandleKeyDown(KeyLParam(0x11, true)); // W holds D4 (with the chord)
            Click(Col(14) + 5, KT + 120);         // C4
            Sent();
            Move(w.x, w.y, s.buttons);
            HandleButtonUp();
            EXPECT_EQ(Sent(), offs(s.clicked));
            HandleButtonUp(); // a second button-up has nothing left to release
            EXPECT_TRUE(Sent().empty());
            HandleKeyUp(KeyLParam(0x11, false));
            EXPECT_EQ(Sent(), offs(s.typed));
        }
    }
}

// A press the keyboard ignored leaves nothing for its button-up to release,
// over whichever key the pointer comes up.
TEST_F(PlayingInput, ButtonUpAfterAnIgnoredPressReleasesNothing)
{
    HandleKeyDown(KeyLParam(0x11, true)); // W holds D4
    Sent();
    Click(Col(15) + 5, KT); // on the keyboard's top edge
    LiftButton(Col(15) + 5, KT + 120);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(HeldKeys[0], 17);
}

TEST_F(PlayingInput, GlissandoInTheLowerPart)
{
    Click(Col(14) + 5, KT + 120);
    Sent();
    Move(Col(14) + W, KT + 120, MK_LBUTTON); // still on C4
    EXPECT_TRUE(Sent().empty());
    Move(Col(14) + W + 1, KT + 120, MK_LBUTTON);
    EXPECT_EQ(Sent(), Messages({NoteOffMessage(60), NoteOffMessage(62), NoteOnMessage(62, 100)}));
    EXPECT_EQ(HeldKeys[0], 17);
}

TEST_F(PlayingInput, GlissandoInTheUpperPart)
{
    Click(Col(14) + 5, KT + 120);
    Sent();
    Move(Col(14) + 24, KT + 50, MK_LBUTTON); // C4's part of the band ends at 2W/3
    EXPECT_TRUE(Sent().empty());
    Move(Col(14) + 25, KT + 50, MK_LBUTTON);
    EXPECT_EQ(Sent(), Messages({NoteOffMessage(60), NoteOffMessage(61), NoteOnMessage(61, 100)}));
}

// Where the pointer still counts as on the key drawn last, by the key's shape;
// LastKeyX is its white column's left edge (a black key's centre line).
TEST_F(PlayingInput, StillOnTheKeyTable)
{
    struct Case { int key, column, from, to; bool upper; };
    const Case cases[] = {
        {3, 15, -12, 12, true},  {3, 15, -12, 12, false}, // C#4, black
        {18, 16, 12, 36, true},  {18, 16, 0, 36, false},  // E4
        {16, 14, 0, 24, true},   {16, 14, 0, 36, false},  // C4
        {17, 15, 12, 24, true},  {17, 15, 0, 36, false},  // D4
    };
    for (const Case &c : cases) {
        int y = c.upper ? KT + 100 : KT + 101;
        int left = Col(c.column);
        struct Probe { int x; bool stays; };
        const Probe probes[] = {{left + c.from, true}, {left + c.to, true}, {left + c.from - 1, false},
                                {left + c.to + 1, false}};
        for (const Probe &p : probes) {
            SCOPED_TRACE(testing::Message() << "key " << c.key << " x " << p.x << " y " << y);
            ChordType = 0;
            // Pressed where only this key lies: the lower middle of a white
            // key, the lower end of a black one.
            if (KeyShape(c.key) == 0)
                Click(left, KT + 95);
            else
                Click(left + W / 2, KT + 140);
            Sent();
            Move(p.x, y, MK_LBUTTON);
            std::vector<DWORD> sent = Sent();
            if (p.stays) {
                EXPECT_TRUE(sent.empty());
            } else {
                ASSERT_FALSE(sent.empty());
                EXPECT_EQ(sent[0], NoteOffMessage(KeyNote(c.key)));
            }
            LiftButton(p.x, y);
            Sent();
        }
    }
}

// The glissando follows the key the mouse pressed, not the note played last:
// a key played on the computer keyboard during the drag neither becomes the
// note the next move releases nor leaves the mouse's note sounding.
TEST_F(PlayingInput, TheGlissandoFollowsTheMousesKey)
{
    Click(Col(14) + 5, KT + 120); // C4
    HandleKeyDown(KeyLParam(0x11, true)); // W: D4
    Sent();
    Move(Col(16) + 5, KT + 120, MK_LBUTTON);
    EXPECT_EQ(Sent(), Messages({NoteOffMessage(60), NoteOffMessage(64), NoteOnMessage(64, 100)}));
    LiftButton(Col(16) + 5, KT + 120);
    EXPECT_EQ(Sent(), Messages({NoteOffMessage(64)}));
    HandleKeyUp(KeyLParam(0x11, false));
    EXPECT_EQ(Sent(), Messages({NoteOffMessage(62)}));
}

TEST_F(PlayingInput, DraggingOffTheKeyboardAndBack)
{
    Click(Col(14) + 5, KT + 120);
    Sent();
    Move(Col(14) + 5, KT + 150, MK_LBUTTON);
    EXPECT_EQ(Sent(), Messages({NoteOffMessage(60)}));
    Move(Col(14) + 5, KT + 170, MK_LBUTTON); // every move outside releases again
    EXPECT_EQ(Sent(), Messages({NoteOffMessage(60)}));
    Move(Col(14) + 5, KT + 120, MK_LBUTTON); // back on the same key: silent
    EXPECT_TRUE(Sent().empty());
    Move(Col(15) + 5, KT + 120, MK_LBUTTON);
    EXPECT_EQ(Sent(), Messages({NoteOffMessage(60), NoteOffMessage(62), NoteOnMessage(62, 100)}));

    const POINT edges[] = {{KL, KT + 120}, {KL + 35 * W, KT + 120}, {Col(15) + 5, KT}};
    for (const POINT &p : edges) {
        Move(p.x, p.y, MK_LBUTTON);
        EXPECT_EQ(Sent(), Messages({NoteOffMessage(62)})) << p.x << "," << p.y;
    }
}

TEST_F(PlayingInput, DraggingThatSoundsNothingNew)
{
    Click(Col(14) + 5, KT + 120);
    Sent();
    for (WPARAM buttons : {(WPARAM)(MK_LBUTTON | MK_SHIFT), (WPARAM)(MK_LBUTTON | MK_CONTROL),
                           (WPARAM)(MK_LBUTTON | MK_RBUTTON), (WPARAM)0}) {
        Move(Col(20), KT + 120, buttons);
        EXPECT_TRUE(Sent().empty()) << buttons;
        EXPECT_EQ(MouseX, Col(20));
        EXPECT_EQ(MouseY, KT + 120);
    }
    int *shown[] = {&ChordsShown, &ScaleShown, &TestActive};
    for (int *flag : shown) {
        *flag = 1;
        Move(Col(20), KT + 120, MK_LBUTTON);
        EXPECT_TRUE(Sent().empty());
        *flag = 0;
    }
    KeyDown = 0;
    Move(Col(20), KT + 120, MK_LBUTTON);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PlayingInput, MovingWithAChordSelectedReleasesIt)
{
    ChordType = 5;
    Click(Col(14) + 5, KT + 120);
    Sent();
    Move(Col(14) + 6, KT + 120, MK_LBUTTON);
    EXPECT_EQ(Sent(), Messages({NoteOffMessage(60), NoteOffMessage(64), NoteOffMessage(67),
                                NoteOffMessage(70)}));
}
