// The key map: constant tables tying key ids, notes and places on the drawn
// keyboard together. Key ids 0..53 are set-1 scan codes, so a key press needs no
// translation; 55..78 are the drawn keys that no computer key reaches.
#include "keys/keys.h"

namespace {

const int KeyCount = 79;
const int LowestNote = 36;  // C2, column 0
const int HighestNote = 95; // B6, column 34
const int ColumnCount = 35;

const int KeyNotes[KeyCount] = {
    -1, -1, -1, 61, 63, -1, 66, 68, 70, -1, // 0..9: digit row
    73, 75, -1, 78, -1, -1, 60, 62, 64, 65, // 10..19: top letter row from Q
    67, 69, 71, 72, 74, 76, 77, 79, -1, -1, // 20..29
    42, 44, 46, -1, 49, 51, -1, 54, 56, 58, // 30..39: home row
    -1, -1, -1, -1, 43, 45, 47, 48, 50, 52, // 40..49: bottom row from Z
    53, 55, 57, 59, -1, 36, 38, 40, 41, -1, // 50..59: 55.. mouse-only keys
    81, 83, 84, 86, 88, 89, 91, 93, 95, 37, // 60..69
    39, -1, 80, 82, 85, 87, 90, 92, 94,     // 70..78
};

const int KeyColumns[KeyCount] = {
    -1, -1, -1, 15, 16, -1, 18, 19, 20, -1, //
    22, 23, -1, 25, -1, -1, 14, 15, 16, 17, //
    18, 19, 20, 21, 22, 23, 24, 25, -1, -1, //
     4,  5,  6, -1,  8,  9, -1, 11, 12, 13, //
    -1, -1, -1, -1,  4,  5,  6,  7,  8,  9, //
    10, 11, 12, 13, -1,  0,  1,  2,  3, -1, //
    26, 27, 28, 29, 30, 31, 32, 33, 34,  1, //
     2, -1, 26, 27, 29, 30, 32, 33, 34,     //
};

const int KeyShapes[KeyCount] = {
    -1, -1, -1,  0,  0, -1,  0,  0,  0, -1, //
     0,  0, -1,  0, -1, -1,  2,  3,  1,  2, //
     3,  3,  1,  2,  3,  1,  2,  3, -1, -1, //
     0,  0,  0, -1,  0,  0, -1,  0,  0,  0, //
    -1, -1, -1, -1,  3,  3,  1,  2,  3,  1, //
     2,  3,  3,  1, -1,  2,  3,  1,  2, -1, //
     3,  1,  2,  3,  1,  2,  3,  3,  1,  0, //
     0, -1,  0,  0,  0,  0,  0,  0,  0,     //
};

// Indexed by note - 36.
const int NoteKeys[HighestNote - LowestNote + 1] = {
    55, 69, 56, 70, 57, 58, 30, 44, 31, 45, 32, 46, // C2..B2
    47, 34, 48, 35, 49, 50, 37, 51, 38, 52, 39, 53, // C3..B3
    16,  3, 17,  4, 18, 19,  6, 20,  7, 21,  8, 22, // C4..B4
    23, 10, 24, 11, 25, 26, 13, 27, 72, 60, 73, 61, // C5..B5
    62, 74, 63, 75, 64, 65, 76, 66, 77, 67, 78, 68, // C6..B6
};

const int ColumnKeys[ColumnCount] = {
    55, 56, 57, 58, 44, 45, 46, // C2..B2
    47, 48, 49, 50, 51, 52, 53, // C3..B3
    16, 17, 18, 19, 20, 21, 22, // C4..B4
    23, 24, 25, 26, 27, 60, 61, // C5..B5
    62, 63, 64, 65, 66, 67, 68, // C6..B6
};

// C and F have no black key below them: their own id stands in.
const int LeftBlackKeys[ColumnCount] = {
    55, 69, 70, 58, 30, 31, 32, //
    47, 34, 35, 50, 37, 38, 39, //
    16,  3,  4, 19,  6,  7,  8, //
    23, 10, 11, 26, 13, 72, 73, //
    62, 74, 75, 65, 76, 77, 78, //
};

// E and B have no black key above them: their own id stands in.
const int RightBlackKeys[ColumnCount] = {
    69, 70, 57, 30, 31, 32, 46, //
    34, 35, 49, 37, 38, 39, 53, //
     3,  4, 18,  6,  7,  8, 22, //
    10, 11, 25, 13, 72, 73, 61, //
    74, 75, 64, 76, 77, 78, 68, //
};

// Callers outside the key tables (drag test, held keys) may hand in any id, so
// every lookup keeps to its table instead of trusting the caller.
int KeyEntry(const int *table, int keyId)
{
    if (keyId < 0 || keyId >= KeyCount)
        return -1;
    return table[keyId];
}

int ColumnEntry(const int *table, int column)
{
    if (column < 0 || column >= ColumnCount)
        return -1;
    return table[column];
}

} // namespace

const int BlackKeyNotes[25] = {
    37, 39, 42, 44, 46, 49, 51, 54, 56, 58, 61, 63, 66,
    68, 70, 73, 75, 78, 80, 82, 85, 87, 90, 92, 94,
};

int KeyNote(int keyId)
{
    return KeyEntry(KeyNotes, keyId);
}

int KeyColumn(int keyId)
{
    return KeyEntry(KeyColumns, keyId);
}

int KeyShape(int keyId)
{
    return KeyEntry(KeyShapes, keyId);
}

int NoteToKey(int note)
{
    if (note < LowestNote || note > HighestNote)
        return -1;
    return NoteKeys[note - LowestNote];
}

int ColumnKey(int column)
{
    return ColumnEntry(ColumnKeys, column);
}

int LeftBlackKey(int column)
{
    return ColumnEntry(LeftBlackKeys, column);
}

int RightBlackKey(int column)
{
    return ColumnEntry(RightBlackKeys, column);
}

int IsBlackNote(int note)
{
    for (int i = 0; i < 25; i++)
        if (BlackKeyNotes[i] == note)
            return 1;
    return 0;
}
