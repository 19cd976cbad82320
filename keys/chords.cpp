// PressKey and ReleaseKey: what every input path calls when a key goes down or
// up. With the scale display on they draw the major scale on the key and sound
// nothing; otherwise they sound the key with the selected chord and inversion.
#include "keys/keys.h"
#include "display/display.h"
#include "panels/panels.h"

const int MajorScaleSteps[7] = {0, 2, 4, 5, 7, 9, 11};

const int ChordTones[9][3] = {
    {0, 0, 0},  // no chord
    {4, 7, 0},  // major triad
    {3, 7, 0},  // minor triad
    {3, 6, 0},  // diminished triad
    {4, 8, 0},  // augmented triad
    {4, 7, 10}, // dominant seventh
    {4, 7, 11}, // major seventh
    {3, 7, 10}, // minor seventh
    {3, 6, 9},  // diminished seventh
};

// Button labels are padded to one width so that the buttons line up.
const char *const ChordLabels[9] = {
    "No Chord       ", "Major Triad    ", "Minor Triad    ",
    "Dimished Triad ", "Augmented Triad", "Dominant 7th   ",
    "Major 7th      ", "Minor 7th      ", "Diminished 7th ",
};

const char *const InversionLabels[4] = {
    "No Inversion ", "1st Inversion", "2nd Inversion", "3rd Inversion",
};

namespace {

// The top of the chord range: C7 still sounds (it has no key), anything higher
// ends the chord.
const int HighestChordTone = 96;

bool OnKeyboard(int note)
{
    return note >= 36 && note <= 95;
}

// The note of chord tone j (0 = third, 1 = fifth, 2 = seventh) over the root;
// inversion i lowers the tones from the i-th on by an octave.
int ChordToneNote(int root, int j)
{
    int note = root + ChordTones[ChordType][j];
    if (Inversion >= 1 && Inversion <= j + 1)
        note -= 12;
    return note;
}

// The notes a key sounds with the selected chord and inversion, in the order
// they are sent: the root, then the tones in table order whatever their pitch.
int ChordNotes(int root, int *notes)
{
    int count = 0;
    notes[count++] = root;
    if (ChordType < 1 || ChordType > 8)
        return count;
    for (int j = 0; j < 3; j++) {
        if (ChordTones[ChordType][j] == 0)
            break;
        int note = ChordToneNote(root, j);
        if (note > HighestChordTone)
            break;
        // Only a root below 12 from MIDI input can push a lowered tone under
        // note 0; a MIDI data byte cannot carry it, and wrapping it into 0..127
        // would sound a wrong note, so the tone is left out on press and
        // release alike (it is neither drawn nor recorded).
        if (note < 0)
            continue;
        notes[count++] = note;
    }
    return count;
}

// Sounds (NoteOn) or releases (NoteOff) the notes; the root goes with the
// caller's CurrentKey, the tones with their own keys.
void PlayNotes(const int *notes, int count, void (*play)())
{
    int rootKey = CurrentKey;
    for (int i = 0; i < count; i++) {
        CurrentNoteOut = notes[i];
        CurrentKey = i == 0 ? rootKey : NoteToKey(notes[i]);
        play();
    }
}

// A note that another key still holds (the same note from two inputs, or a
// tone two held chords share) keeps sounding: one note-off would silence both,
// as a synthesizer keeps one note per channel and key. Its key stays drawn
// pressed; a recorded press takes its own entry out of HeldKeys.
void DropHeldKey(int key)
{
    for (int slot = 0; slot < 40; slot++) {
        if (HeldKeys[slot] == key) {
            HeldKeys[slot] = 0;
            return;
        }
    }
}

void ReleaseNotes(const int *notes, int count, bool recorded)
{
    int rootKey = CurrentKey;
    for (int i = 0; i < count; i++) {
        int key = i == 0 ? rootKey : NoteToKey(notes[i]);
        if (!NoteHeldByPress(notes[i])) {
            CurrentNoteOut = notes[i];
            CurrentKey = key;
            NoteOff();
        } else if (recorded && OnKeyboard(notes[i])) {
            DropHeldKey(key);
        }
    }
}

// Flats for the scales of F, Db, Eb, Ab and Bb, sharps for C, G, D, A, E and B,
// and F#/Gb as the user has set it.
void ChooseScaleAccidental(int tonic)
{
    switch (tonic) {
    case 41: case 53: case 65: case 77: case 89: // the Fs of the keyboard
        Accidental = 2;
        return;
    case 42: case 54: case 66: case 78: case 90: // the F#s
        return;
    default:
        Accidental = IsBlackNote(tonic) ? 2 : 1;
    }
}

// Draws the seven scale notes from CurrentNote pressed (keyDown 1) or released
// (0). ScaleMark tells DrawKey the scale note drawn before, so that the black
// keys it draws again beside a white key keep their scale colour.
void DrawScale(int keyDown)
{
    int tonic = CurrentNote;
    for (int i = 0; i < 7; i++) {
        int note = tonic + MajorScaleSteps[i];
        CurrentNoteOut = note;
        CurrentKey = NoteToKey(note);
        KeyDown = keyDown;
        if (OnKeyboard(note))
            DrawKey();
        ScaleMark = note;
    }
    ScaleMark = -1;
}

} // namespace

void PressKey()
{
    int notes[4];
    if (ScaleShown) {
        // The scale's own accidental holds only while it is drawn; the user's
        // choice comes back at once.
        int userAccidental = Accidental;
        ChooseScaleAccidental(CurrentNote);
        DrawScale(1);
        Accidental = userAccidental;
        RememberPress(notes, 0);
        return;
    }
    int count = ChordNotes(CurrentNote, notes);
    PlayNotes(notes, count, NoteOn);
    RememberPress(notes, count);
}

void ReleaseKey()
{
    // What the press did, whatever the panels selected since: the notes it
    // sounded, or the scale it drew.
    int notes[16];
    int count = TakePress(notes);
    bool recorded = count != -1;
    // A MIDI keyboard holds a key once, however often it struck it: its
    // note-off ends every strike, also one made with another chord.
    if (recorded && KeySource == FromMidiInput) {
        int more[4], moreCount;
        while ((moreCount = TakePress(more)) != -1) {
            for (int i = 0; i < moreCount; i++) {
                // Each strike put its keys in HeldKeys; one note-off takes one entry.
                if (OnKeyboard(more[i]))
                    DropHeldKey(i == 0 ? CurrentKey : NoteToKey(more[i]));
            }
            for (int i = 0; i < moreCount && count < 16; i++) {
                int known = 0;
                for (int j = 0; j < count; j++)
                    known |= notes[j] == more[i];
                if (!known)
                    notes[count++] = more[i];
            }
        }
    }
    // A key whose press is not known (forgotten, or released twice as the
    // glissando does off the keyboard) releases what is selected now.
    if (count == -1)
        count = ScaleShown ? 0 : ChordNotes(CurrentNote, notes);
    if (count == 0) {
        // A released key draws no staff note, so the accidental plays no part.
        DrawScale(0);
        return;
    }
    ReleaseNotes(notes, count, recorded);
}
