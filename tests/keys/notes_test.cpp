// NoteOn and NoteOff: the message sent, the key drawn, and the list of held
// keys that a release draws again.
#include "tests/keys/engine.h"

namespace {

void Press(int note, int velocity = 100)
{
    CurrentNoteOut = note;
    CurrentKey = NoteToKey(note);
    Velocity = velocity;
    NoteOn();
}

void Release(int note)
{
    CurrentNoteOut = note;
    CurrentKey = NoteToKey(note);
    NoteOff();
}

std::vector<int> Held()
{
    std::vector<int> held;
    for (int key : HeldKeys)
        if (key != 0)
            held.push_back(key);
    return held;
}

} // namespace

TEST_F(NoteEngine, NoteOnSendsDrawsAndRecords)
{
    Press(60, 100);
    EXPECT_EQ(Sent(), Messages({NoteOnMessage(60, 100)}));
    EXPECT_EQ(KeyDown, 1);
    EXPECT_EQ(HeldKeys[0], 16);
    EXPECT_EQ(LastKeyX, ColumnX(14)); // DrawKey ran for C4
    EXPECT_TRUE(KeyLooksPressed(60));
}

// Q, W, release Q: the release wipes every pressed mark and W is drawn again
// from the list, leaving the note state on W.
TEST_F(NoteEngine, ReleaseDrawsTheKeysStillHeld)
{
    Press(60);
    Press(62);
    Sent();
    Release(60);
    EXPECT_EQ(Sent(), Messages({0x3C90}));
    EXPECT_EQ(Held(), std::vector<int>({17}));
    EXPECT_EQ(HeldKeys[0], 0); // the freed slot is reused first
    EXPECT_EQ(CurrentKey, 17);
    EXPECT_EQ(CurrentNoteOut, 62);
    EXPECT_EQ(KeyDown, 1);
    EXPECT_FALSE(KeyLooksPressed(60));
    EXPECT_TRUE(KeyLooksPressed(62));
    Press(64);
    EXPECT_EQ(HeldKeys[0], 18);
}

TEST_F(NoteEngine, OneReleaseOfADuplicateEmptiesTheFirstSlotOnly)
{
    Press(60);
    Press(60);
    Release(60);
    EXPECT_EQ(HeldKeys[0], 0);
    EXPECT_EQ(HeldKeys[1], 16);
    EXPECT_TRUE(KeyLooksPressed(60)); // drawn again although its note was released
}

TEST_F(NoteEngine, WithAChordSelectedHeldKeysAreNotDrawnAgain)
{
    Press(60);
    Press(67);
    ChordType = 1;
    Release(67);
    EXPECT_EQ(Held(), std::vector<int>({16}));
    EXPECT_EQ(CurrentKey, 20); // left on the released key
    EXPECT_EQ(CurrentNoteOut, 67);
    EXPECT_EQ(KeyDown, 1);
    EXPECT_FALSE(KeyLooksPressed(60));
}

TEST_F(NoteEngine, TheFortyFirstKeySoundsButIsNotRecorded)
{
    for (int i = 0; i < 40; i++)
        Press(36 + i);
    ASSERT_EQ(Held().size(), 40u);
    Sent();
    Press(90, 90);
    EXPECT_EQ(Sent(), Messages({NoteOnMessage(90, 90)}));
    EXPECT_EQ(LastKeyX, ColumnX(KeyColumn(NoteToKey(90)))); // drawn all the same
    EXPECT_EQ(Held().size(), 40u);
    EXPECT_EQ(std::count(HeldKeys, HeldKeys + 40, NoteToKey(90)), 0);
    Release(90);
    EXPECT_EQ(Sent(), Messages({NoteOffMessage(90)}));
    EXPECT_TRUE(Held().empty());
}

// A release the list does not know (never recorded, or a note without a key)
// is still sent, and starts the list afresh.
TEST_F(NoteEngine, ReleaseOfAnUnrecordedKeyEmptiesTheList)
{
    Press(60);
    Press(62);
    Sent();
    Release(64);
    EXPECT_EQ(Sent(), Messages({NoteOffMessage(64)}));
    EXPECT_TRUE(Held().empty());

    Press(60);
    CurrentNoteOut = 20; // from MIDI input: no key
    CurrentKey = -1;
    NoteOff();
    EXPECT_TRUE(Held().empty());
}

TEST_F(NoteEngine, NotesOffTheKeyboardSoundButAreNeitherDrawnNorRecorded)
{
    for (int note : {96, 35, 0, 127}) {
        SCOPED_TRACE(note);
        Press(60);
        Sent();
        LastKeyX = -12345;
        CurrentNoteOut = note;
        CurrentKey = -1;
        Velocity = 77;
        NoteOn();
        EXPECT_EQ(Sent(), Messages({NoteOnMessage(note, 77)}));
        EXPECT_EQ(KeyDown, 1);
        EXPECT_EQ(LastKeyX, -12345);
        EXPECT_EQ(Held(), std::vector<int>({16}));
        NoteOff();
        EXPECT_EQ(Sent(), Messages({NoteOffMessage(note)}));
        EXPECT_EQ(LastKeyX, -12345);
        EXPECT_TRUE(Held().empty()); // its release clears the list
    }
}

TEST_F(NoteEngine, ForgettingHeldKeysSendsNothing)
{
    Press(60);
    Press(62);
    Sent();
    ForgetHeldKeys();
    EXPECT_TRUE(Held().empty());
    EXPECT_TRUE(Sent().empty());
}
