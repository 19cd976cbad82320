// PressKey and ReleaseKey with chords and inversions (sounded) and with the
// scale display (drawn, silent).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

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

} // namespace

// The chords on C4 in root position, spelled as a musician spells them, and
// what inverting them means: the same pitch classes over another bass (the
// third, the fifth, the seventh; a triad has no seventh and keeps its root
// position), the root sent first and where it was, every note within an
// octave of the root.
TEST_F(NoteEngine, ChordsOnC4AreTheNamedChordsInEveryInversion)
{
    const int C4 = 60, Eb4 = 63, E4 = 64, Gb4 = 66, G4 = 67, Ab4 = 68, A4 = 69, Bb4 = 70, B4 = 71;
    const std::vector<int> rootPosition[9] = {
        {C4},                    // no chord
        {C4, E4, G4},            // C major
        {C4, Eb4, G4},           // C minor
        {C4, Eb4, Gb4},          // C diminished
        {C4, E4, Ab4},           // C augmented (G#4 is Ab4)
        {C4, E4, G4, Bb4},       // C7
        {C4, E4, G4, B4},        // Cmaj7
        {C4, Eb4, G4, Bb4},      // Cm7
        {C4, Eb4, Gb4, A4},      // Cdim7 (Bbb4 is A4)
    };
    auto pitchClasses = [](const std::vector<int> &notes) {
        std::set<int> classes;
        for (int n : notes)
            classes.insert(n % 12);
        return classes;
    };
    Velocity = 90;
    for (int type = 0; type <= 8; type++) {
        for (int inversion = 0; inversion <= 3; inversion++) {
            SCOPED_TRACE(testing::Message() << "chord " << type << " inversion " << inversion);
            ChordType = type;
            Inversion = inversion;
            PlayKey(C4);
            std::vector<int> notes;
            for (DWORD m : Sent())
                notes.push_back((m >> 8) & 0x7F);
            LiftKey(C4);
            Sent();
            ForgetHeldKeys();
            const std::vector<int> &named = rootPosition[type];
            ASSERT_EQ(notes.size(), named.size());
            EXPECT_EQ(notes[0], C4);
            EXPECT_EQ(pitchClasses(notes), pitchClasses(named));
            for (int n : notes)
                EXPECT_LE(std::abs(n - C4), 12) << n;
            // The bass: the root, or the chord tone the inversion names.
            int bassTone = inversion < (int)named.size() ? inversion : 0;
            if (type == 0)
                bassTone = 0;
            EXPECT_EQ(*std::min_element(notes.begin(), notes.end()) % 12, named[bassTone] % 12);
            if (inversion == 0 || bassTone == 0) {
                EXPECT_EQ(notes, named);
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

// A release stops exactly what its press sounded, whatever the chord panel
// selected while the key was down (its click also empties HeldKeys); else the
// notes that differ would sound for ever.
TEST_F(NoteEngine, ReleaseStopsWhatThePressSounded)
{
    struct Case {
        int chordType, inversion, scale, root;
        int newChordType, newInversion, newScale;
        std::vector<int> sounded;
    };
    const Case cases[] = {
        {1, 0, 0, 60, 2, 0, 0, {60, 64, 67}},     // C major, then minor: E4 must stop too
        {5, 0, 0, 67, 5, 3, 0, {67, 71, 74, 77}}, // G7, then its third inversion
        {1, 1, 0, 60, 0, 0, 0, {60, 52, 55}},     // chord switched off
        {0, 0, 0, 60, 7, 2, 0, {60}},             // chord switched on
        {4, 0, 0, 88, 6, 0, 0, {88, 92, 96}},     // the stop above 96 held as pressed
        {1, 0, 0, 60, 1, 0, 1, {60, 64, 67}},     // scale display switched on
        {1, 0, 1, 60, 1, 0, 0, {}},               // a drawn scale sounded nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "chord " << c.chordType << "/" << c.inversion << " scale " << c.scale
                                        << " -> " << c.newChordType << "/" << c.newInversion << " scale "
                                        << c.newScale);
        ChordType = c.chordType;
        Inversion = c.inversion;
        ScaleShown = c.scale;
        Velocity = 70;
        PlayKey(c.root);
        EXPECT_EQ(Sent(), NoteOns(c.sounded, 70));
        ChordType = c.newChordType;
        Inversion = c.newInversion;
        ScaleShown = c.newScale;
        ForgetHeldKeys();
        LiftKey(c.root);
        EXPECT_EQ(Sent(), NoteOffs(c.sounded));
        for (int note = 36; note <= 95; note++)
            EXPECT_FALSE(KeyLooksPressed(note)) << note;
    }
}

// Keys held under different chords each release their own.
TEST_F(NoteEngine, KeysHeldUnderDifferentChordsReleaseTheirOwn)
{
    Velocity = 70;
    ChordType = 1;
    PlayKey(60);
    ChordType = 2;
    PlayKey(62);
    ChordType = 0;
    Sent();
    LiftKey(60);
    EXPECT_EQ(Sent(), NoteOffs({60, 64, 67}));
    LiftKey(62);
    EXPECT_EQ(Sent(), NoteOffs({62, 65, 69}));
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
