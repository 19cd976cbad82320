// What each key that is down has sounded. A release must stop exactly the
// notes its press started: the chord panel may change the chord or the
// inversion while the key is held, and a key whose release can no longer reach
// the window (the focus went elsewhere) must still be silenced. HeldKeys cannot
// serve: it is emptied by panel clicks and capture loss while the notes sound
// on, and it does not know which input pressed a key.
#include "keys/keys.h"

int KeySource = FromComputer;

namespace {

// A key with a seventh chord sounds four notes. More keys down than slots is
// only possible from a MIDI keyboard sending note-ons without note-offs; such
// a press goes unrecorded and its release falls back to the chord selected then.
// A key held twice from one input (two computer keys of one note) is released
// latest press first; a MIDI keyboard's note-off takes all its presses of the
// note (ReleaseKey).
const int PressSlots = 128;

struct Press {
    int used;
    int source; // FromComputer or FromMidiInput
    int root;   // CurrentNote of the press: what identifies its release
    int count;
    int notes[4]; // in the order they were sent: root, third, fifth, seventh; none for a scale
    unsigned order;
};

Press Presses[PressSlots];
unsigned PressCount;

} // namespace

int RememberPress(const int *notes, int count)
{
    for (int i = 0; i < PressSlots; i++) {
        Press &press = Presses[i];
        if (press.used)
            continue;
        press.used = 1;
        press.source = KeySource;
        press.root = CurrentNote;
        press.count = count;
        for (int j = 0; j < count; j++)
            press.notes[j] = notes[j];
        press.order = ++PressCount;
        return 1;
    }
    return 0;
}

// The latest press of CurrentNote from the same input, taken out of the
// records: the count of its notes, 0 for a press that drew the scale, -1 when
// there is none (already released, or never recorded).
int TakePress(int *notes)
{
    int latest = -1;
    for (int i = 0; i < PressSlots; i++) {
        const Press &press = Presses[i];
        if (press.used && press.root == CurrentNote && press.source == KeySource &&
            (latest == -1 || press.order > Presses[latest].order))
            latest = i;
    }
    if (latest == -1)
        return -1;
    Press &press = Presses[latest];
    press.used = 0;
    for (int j = 0; j < press.count; j++)
        notes[j] = press.notes[j];
    return press.count;
}

int NoteHeldByPress(int note)
{
    for (int i = 0; i < PressSlots; i++) {
        const Press &press = Presses[i];
        for (int j = 0; press.used && j < press.count; j++)
            if (press.notes[j] == note)
                return 1;
    }
    return 0;
}

void ReleaseComputerKeys()
{
    int savedSource = KeySource;
    KeySource = FromComputer;
    // Each ReleaseKey takes one record of its note, so this ends.
    for (int i = 0; i < PressSlots;) {
        if (!Presses[i].used || Presses[i].source != FromComputer) {
            i++;
            continue;
        }
        CurrentNote = Presses[i].root;
        CurrentKey = NoteToKey(CurrentNote);
        ReleaseKey();
        i = 0;
    }
    KeySource = savedSource;
    ForgetMouseKey();
}
