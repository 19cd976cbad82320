// The key tables checked against the rules they follow (note names, white
// columns, shapes, the rows of the computer keyboard), not against a second copy
// of the tables.
#include <climits>
#include <gtest/gtest.h>

#include "keys/keys.h"

namespace {

bool IsBlackPitch(int note)
{
    int p = note % 12;
    return p == 1 || p == 3 || p == 6 || p == 8 || p == 10;
}

// C D E F G A B -> 0..6
int WhiteIndex(int note)
{
    static const int index[12] = {0, -1, 1, -1, 2, 3, -1, 4, -1, 5, -1, 6};
    return index[note % 12];
}

int ExpectedColumn(int note)
{
    if (IsBlackPitch(note))
        note += 1; // a black key takes the column of the white key above it
    return 7 * (note / 12 - 1 - 2) + WhiteIndex(note);
}

int ExpectedShape(int note)
{
    switch (note % 12) {
    case 1: case 3: case 6: case 8: case 10: return 0;
    case 4: case 11: return 1; // E, B
    case 0: case 5: return 2;  // C, F
    default: return 3;         // D, G, A
    }
}

// White notes of the drawn keyboard, left to right.
int WhiteNoteOfColumn(int column)
{
    int n = 36;
    for (int c = 0;; n++) {
        if (IsBlackPitch(n))
            continue;
        if (c++ == column)
            return n;
    }
}

} // namespace

TEST(KeyMap, EveryKeyboardNoteHasOneKeyWithItsColumnAndShape)
{
    int keysWithNote = 0;
    for (int note = 36; note <= 95; note++) {
        SCOPED_TRACE(note);
        int key = NoteToKey(note);
        ASSERT_GE(key, 1);
        ASSERT_LE(key, 78);
        EXPECT_EQ(KeyNote(key), note);
        EXPECT_EQ(KeyColumn(key), ExpectedColumn(note));
        EXPECT_EQ(KeyShape(key), ExpectedShape(note));
    }
    for (int key = 0; key <= 78; key++) {
        int note = KeyNote(key);
        if (note == -1) {
            EXPECT_EQ(KeyColumn(key), -1) << key;
            EXPECT_EQ(KeyShape(key), -1) << key;
            continue;
        }
        keysWithNote++;
        EXPECT_EQ(NoteToKey(note), key) << key;
    }
    EXPECT_EQ(keysWithNote, 60);
}

TEST(KeyMap, KeysWithoutNote)
{
    const int noNote[] = {0, 1, 2, 5, 9, 12, 14, 15, 28, 29, 33, 36, 40, 41, 42, 43, 54, 59, 71};
    for (int key : noNote)
        EXPECT_EQ(KeyNote(key), -1) << key;
    EXPECT_EQ(KeyNote(0x02), -1); // digit 1
    EXPECT_EQ(KeyNote(0x21), -1); // F
}

// The computer keyboard: two white rows (Z.. and Q..) of consecutive white
// keys, and above each white key's left the black key that precedes it. The
// row above is 14 scan codes lower in both halves.
TEST(KeyMap, ComputerKeyboardRows)
{
    struct Row { int firstScanCode, keys, firstNote; };
    const Row whiteRows[] = {{0x2C, 10, 43}, {0x10, 12, 60}}; // Z = G2, Q = C4
    for (const Row &row : whiteRows) {
        int note = row.firstNote;
        for (int i = 0; i < row.keys; i++, note++) {
            while (IsBlackPitch(note))
                note++;
            int white = row.firstScanCode + i;
            EXPECT_EQ(KeyNote(white), note) << "scan code " << white;
            int upLeft = white - 14;
            int below = note - 1;
            EXPECT_EQ(KeyNote(upLeft), IsBlackPitch(below) ? below : -1) << "scan code " << upLeft;
        }
    }
    int played = 0;
    for (int s = 0; s <= 53; s++) {
        int note = KeyNote(s);
        if (note == -1)
            continue;
        played++;
        EXPECT_GE(note, 42) << s; // F#2 (A) ..
        EXPECT_LE(note, 79) << s; // .. G5 (right bracket)
    }
    EXPECT_EQ(played, 38);
    for (int k = 55; k <= 78; k++) { // mouse-only keys lie outside that range
        if (KeyNote(k) != -1) {
            EXPECT_TRUE(KeyNote(k) < 42 || KeyNote(k) > 79) << k;
        }
    }
}

TEST(KeyMap, ColumnTables)
{
    for (int c = 0; c <= 34; c++) {
        SCOPED_TRACE(c);
        int white = WhiteNoteOfColumn(c);
        EXPECT_EQ(KeyNote(ColumnKey(c)), white);
        EXPECT_EQ(KeyColumn(ColumnKey(c)), c);
        int below = white - 1, above = white + 1;
        EXPECT_EQ(LeftBlackKey(c), IsBlackPitch(below) ? NoteToKey(below) : ColumnKey(c));
        EXPECT_EQ(RightBlackKey(c), IsBlackPitch(above) ? NoteToKey(above) : ColumnKey(c));
    }
    EXPECT_EQ(ColumnKey(14), 16); // C4 is Q
    EXPECT_EQ(LeftBlackKey(0), 55);
    EXPECT_EQ(RightBlackKey(34), 68);
}

TEST(KeyMap, LookupsOutsideTheTables)
{
    const int notKeys[] = {-1, 79, 80, 255, 256, INT_MIN, INT_MAX};
    for (int key : notKeys) {
        EXPECT_EQ(KeyShape(key), -1) << key;
        EXPECT_EQ(KeyNote(key), -1) << key;
        EXPECT_EQ(KeyColumn(key), -1) << key;
    }
    const int notNotes[] = {96, 35, 0, 127, -1, 128, INT_MIN, INT_MAX};
    for (int note : notNotes)
        EXPECT_EQ(NoteToKey(note), -1) << note;
    EXPECT_EQ(KeyColumn(3), 15); // C#4 on the digit 2 key takes D4's column
    EXPECT_EQ(KeyShape(3), 0);
}

TEST(KeyMap, BlackNotes)
{
    int previous = 0;
    for (int i = 0; i < 25; i++) {
        EXPECT_GT(BlackKeyNotes[i], previous);
        previous = BlackKeyNotes[i];
    }
    for (int note = -1; note <= 128; note++)
        EXPECT_EQ(IsBlackNote(note), note >= 36 && note <= 95 && IsBlackPitch(note)) << note;
    EXPECT_TRUE(IsBlackNote(37));
    EXPECT_TRUE(IsBlackNote(94));
    EXPECT_FALSE(IsBlackNote(36));
    EXPECT_FALSE(IsBlackNote(95));
    EXPECT_FALSE(IsBlackNote(96));
}
