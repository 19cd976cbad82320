// The two primitives every sounded note passes through, and the list of keys
// that are sounding. The list exists because drawing a key released restores the
// whole keyboard and staff from the back buffer, wiping every other pressed
// mark; NoteOff draws the keys still held again from it.
#include "keys/keys.h"
#include "midi/midi.h"
#include "display/display.h"
#include "panels/panels.h"

int CurrentNote;
int CurrentKey;
int CurrentNoteOut;
int Velocity;
int KeyDown = 0;
int HeldKeys[40];
int ScaleMark = -1;

namespace {

const int HeldKeySlots = 40;

// Only the drawn keyboard has keys and staff places.
bool OnKeyboard(int note)
{
    return note >= 36 && note <= 95;
}

} // namespace

void NoteOn()
{
    SendNoteOn(CurrentNoteOut, Velocity);
    KeyDown = 1;
    if (!OnKeyboard(CurrentNoteOut))
        return;
    DrawKey();
    // A full list drops the key: its release will then clear the list, which
    // only costs the redraw of the other held keys.
    for (int i = 0; i < HeldKeySlots; i++) {
        if (HeldKeys[i] == 0) {
            HeldKeys[i] = CurrentKey;
            return;
        }
    }
}

void NoteOff()
{
    SendNoteOff(CurrentNoteOut);
    KeyDown = 0;
    if (OnKeyboard(CurrentNoteOut))
        DrawKey();

    // A key the list does not know means the list is out of step with what
    // sounds (lost to a clear or never recorded): start it afresh.
    int found = 0;
    for (int i = 0; i < HeldKeySlots; i++) {
        if (HeldKeys[i] == CurrentKey) {
            HeldKeys[i] = 0;
            found = 1;
            break;
        }
    }
    if (!found)
        ForgetHeldKeys();

    KeyDown = 1;
    // A chord is released one tone at a time; with a chord selected the held
    // keys are not drawn again after each tone, so other held chords stay
    // sounding but drawn released until they are played again.
    if (ChordType != 0)
        return;
    for (int i = 0; i < HeldKeySlots; i++) {
        if (HeldKeys[i] != 0) {
            CurrentKey = HeldKeys[i];
            CurrentNoteOut = KeyNote(CurrentKey);
            DrawKey();
        }
    }
}

void ForgetHeldKeys()
{
    for (int i = 0; i < HeldKeySlots; i++)
        HeldKeys[i] = 0;
}
