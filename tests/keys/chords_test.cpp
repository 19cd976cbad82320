// PressKey and ReleaseKey with chords and inversions (sounded) and with the
// scale display (drawn, silent).
#include <cstring>

#include "tests/keys/engine.h"

namespace {

struct ChordCase {
    int chordType, inversion, root;
    std::vector<int> notes; // in the order they are sent
};

void PlayKey(int note)
{
    CurrentNote = note;
    CurrentKey = NoteToKey(note);
    PressKey();
}

void LiftKey(int note)
{
    CurrentNote = note;
    CurrentKey = NoteToKey(note);
    ReleaseKey();
}

std::vector<DWORD> NoteOns(const std::vector<int> &notes, int velocity)
{
    std::vector<DWORD> messages;
    for (int n : notes)
        messages.push_back(NoteOnMessage(n, velocity));
    return messages;
}

std::vector<DWORD> NoteOffs(const std::vector<int> &notes)
{
    std::vector<DWORD> messages;
    for (int n : notes)
        messages.push_back(NoteOffMessage(n));
    return messages;
}

void ExpectChord(const ChordCase &c)
{
    SCOPED_TRACE(testing::Message() << "chord " << c.chordType << " inversion " << c.inversion << " root "
                                    << c.root);
    ChordType = c.chordType;
    Inversion = c.inversion;
    Velocity = 99;
    PlayKey(c.root);
    EXPECT_EQ(Sent(), NoteOns(c.notes, 99));
    LiftKey(c.root);
    EXPECT_EQ(Sent(), NoteOffs(c.notes));
    ForgetHeldKeys();
}

// Semitones above the root, as the chord buttons name them.
const int Offsets[9][3] = {{0, 0, 0},  {4, 7, 0},  {3, 7, 0},  {3, 6, 0}, {4, 8, 0},
                           {4, 7, 10}, {4, 7, 11}, {3, 7, 10}, {3, 6, 9}};

} // namespace

// Every chord in every inversion on two roots, against the rule: tone j
// (1 third, 2 fifth, 3 seventh) drops an octave when 1 <= inversion <= j, and
// the tones keep table order whatever their pitch.
TEST_F(NoteEngine, EveryChordInEveryInversion)
{
    for (int root : {60, 43}) {
        for (int type = 0; type <= 8; type++) {
            for (int inversion = 0; inversion <= 3; inversion++) {
                std::vector<int> notes = {root};
                for (int j = 1; j <= 3; j++)
                    if (Offsets[type][j - 1] != 0)
                        notes.push_back(root + Offsets[type][j - 1] -
                                        (inversion >= 1 && inversion <= j ? 12 : 0));
                ExpectChord({type, inversion, root, notes});
            }
        }
    }
}

TEST_F(NoteEngine, ChordCases)
{
    const ChordCase cases[] = {
        {5, 0, 67, {67, 71, 74, 77}},
        {5, 3, 67, {67, 71, 74, 65}},
        {1, 3, 60, {60, 64, 67}}, // a triad keeps root position
        {1, 1, 60, {60, 52, 55}},
        {1, 1, 36, {36, 28, 31}}, // below the keyboard: sent, not drawn
        {5, 3, 90, {90, 94}},     // the fifth (97) ends the chord: no lowered seventh
        {4, 0, 88, {88, 92, 96}}, // 96 itself sounds
        {4, 0, 92, {92, 96}},
        {6, 0, 85, {85, 89, 92, 96}},
        {5, 0, 87, {87, 91, 94}}, // the seventh (97) is left out
        {2, 2, 90, {90, 93, 85}},
        // A lowered tone below note 0 (a low root from MIDI input) is left out
        // alone; the tones after it still sound.
        {5, 1, 5, {5, 0, 3}},
        {8, 1, 2, {2}},
        {1, 2, 0, {0, 4}},
    };
    for (const ChordCase &c : cases)
        ExpectChord(c);
}

TEST_F(NoteEngine, ChordTonesAreRecordedUpToTheKeyboardsEnd)
{
    ChordType = 4;
    Velocity = 80;
    PlayKey(88);
    EXPECT_EQ(HeldKeys[0], NoteToKey(88));
    EXPECT_EQ(HeldKeys[1], NoteToKey(92));
    EXPECT_EQ(HeldKeys[2], 0); // 96 has no key
    EXPECT_TRUE(KeyLooksPressed(88));
    EXPECT_TRUE(KeyLooksPressed(92));
}

// A release computes the chord again: changing the chord in between releases
// the new chord's tones and leaves the old ones sounding.
TEST_F(NoteEngine, ReleaseUsesTheChordSelectedAtReleaseTime)
{
    ChordType = 1;
    Velocity = 70;
    PlayKey(60);
    EXPECT_EQ(Sent(), NoteOns({60, 64, 67}, 70));
    ChordType = 2;
    LiftKey(60);
    EXPECT_EQ(Sent(), NoteOffs({60, 63, 67}));
}

TEST_F(NoteEngine, ChordAndInversionLabels)
{
    const char *const chords[9] = {"No Chord       ", "Major Triad    ", "Minor Triad    ",
                                   "Dimished Triad ", "Augmented Triad", "Dominant 7th   ",
                                   "Major 7th      ", "Minor 7th      ", "Diminished 7th "};
    const char *const inversions[4] = {"No Inversion ", "1st Inversion", "2nd Inversion", "3rd Inversion"};
    for (int i = 0; i < 9; i++)
        EXPECT_STREQ(ChordLabels[i], chords[i]);
    for (int i = 0; i < 4; i++)
        EXPECT_STREQ(InversionLabels[i], inversions[i]);
    const int steps[7] = {0, 2, 4, 5, 7, 9, 11};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(MajorScaleSteps[i], steps[i]);
}

// ---- Scale display: drawn, never sounded

namespace {

bool InMajorScale(int tonic, int note)
{
    int step = note - tonic;
    for (int s : {0, 2, 4, 5, 7, 9, 11})
        if (step == s)
            return true;
    return false;
}

} // namespace

TEST_F(NoteEngine, ScaleOfEveryTonicIsDrawnSilently)
{
    Velocity = 100;
    PlayKey(60); // a held key is neither sounded nor touched by the scale
    Sent();
    ScaleShown = 1;
    for (int userAccidental : {1, 2}) {
        for (int tonic = 60; tonic <= 71; tonic++) {
            SCOPED_TRACE(testing::Message() << "tonic " << tonic << " accidental " << userAccidental);
            Accidental = userAccidental;
            PlayKey(tonic);
            EXPECT_TRUE(Sent().empty());
            EXPECT_EQ(Accidental, userAccidental);
            EXPECT_EQ(ScaleMark, -1);
            EXPECT_EQ(KeyDown, 1);
            for (int note = tonic - 1; note <= tonic + 12; note++)
                EXPECT_EQ(KeyLooksPressed(note), InMajorScale(tonic, note)) << "note " << note;
            LiftKey(tonic);
            EXPECT_TRUE(Sent().empty());
            EXPECT_EQ(ScaleMark, -1);
            EXPECT_EQ(KeyDown, 0);
            EXPECT_EQ(Accidental, userAccidental);
            for (int note = tonic - 1; note <= tonic + 12; note++)
                EXPECT_FALSE(KeyLooksPressed(note)) << "note " << note;
            EXPECT_EQ(HeldKeys[0], 16);
            EXPECT_EQ(HeldKeys[1], 0);
        }
    }
}

TEST_F(NoteEngine, ScaleNotesOffTheKeyboardAreNotDrawn)
{
    ScaleShown = 1;
    PlayKey(88); // E6: 88 90 92 93 95 drawn, 97 and 99 not
    for (int note : {88, 90, 92, 93, 95})
        EXPECT_TRUE(KeyLooksPressed(note)) << note;
    EXPECT_EQ(LastKeyX, ColumnX(34));
    LiftKey(88);
    PlayKey(95); // B6: only itself
    EXPECT_TRUE(KeyLooksPressed(95));
    EXPECT_FALSE(KeyLooksPressed(93));
    LiftKey(95);
    LastKeyX = -777;
    CurrentNote = 100; // from MIDI input: nothing of it lies on the keyboard
    CurrentKey = -1;
    PressKey();
    ReleaseKey();
    EXPECT_EQ(LastKeyX, -777);
    EXPECT_TRUE(Sent().empty());
}

// The accidental a scale is written with shows in the ledger lines of its top
// notes: a black key written as a flat stands on the natural above it, and
// there some keys need one ledger line more than as a sharp.
TEST_F(NoteEngine, ScaleAccidentals)
{
    struct Case {
        int tonic, userAccidental;
        bool flats;
        int probeColumn, ledgerLine; // where only a flat of the scale puts a ledger line
    };
    const Case cases[] = {
        {82, 1, true, 30, -226},  // Bb: Eb6
        {85, 1, true, 30, -226},  // Db: Eb6
        {87, 1, true, 34, -250},  // Eb: Bb6
        {80, 1, true, 26, -202},  // Ab: Ab5
        {89, 1, true, 34, -250},  // F, a white tonic: Bb6
        {90, 1, false, 32, -238}, // F#/Gb as the user chose
        {90, 2, true, 32, -238},
        {76, 2, false, 26, -202}, // E: G#5
        {83, 2, false, 34, -250}, // B: A#6
        {81, 2, false, 32, -238}, // A: F#6
        {86, 2, false, 32, -238}, // D: F#6
        {79, 2, false, 32, -238}, // G: F#6
    };
    ScaleShown = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "tonic " << c.tonic << " accidental " << c.userAccidental);
        Accidental = c.userAccidental;
        PlayKey(c.tonic);
        int x = ColumnX(c.probeColumn) - WhiteKeyWidth / 6;
        EXPECT_EQ(LedgerLineAt(x, KeyboardTop + c.ledgerLine), c.flats);
        EXPECT_EQ(Accidental, c.userAccidental);
        LiftKey(c.tonic);
    }
}
