// What the note engine's tests share: the main window created for real (so
// DrawKey draws on its surface), the program's MIDI output on the layer's test
// device, and ways to see what was sent and which keys look pressed.
#ifndef VELORIN_TESTS_KEYS_ENGINE_H
#define VELORIN_TESTS_KEYS_ENGINE_H

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "app/app.h"
#include "display/display.h"
#include "keys/keys.h"
#include "midi/midi.h"
#include "panels/panels.h"
#include "platform/testing/midi_testing.h"
#include "platform/testing/window_testing.h"

inline DWORD NoteOnMessage(int note, int velocity)
{
    return 0x90 | (DWORD)note << 8 | (DWORD)velocity << 16;
}

inline DWORD NoteOffMessage(int note)
{
    return 0x90 | (DWORD)note << 8;
}

inline std::vector<DWORD> Messages(std::initializer_list<DWORD> messages)
{
    return std::vector<DWORD>(messages);
}

// The short messages the program sent since the last call, in order.
std::vector<DWORD> Sent();

inline int ColumnX(int column)
{
    return KeyboardLeft + column * WhiteKeyWidth;
}

// Blue in the part of the key that no letter or neighbour covers.
inline bool KeyLooksPressed(int note)
{
    int key = NoteToKey(note);
    if (key == -1)
        return false;
    int x = ColumnX(KeyColumn(key));
    COLORREF colour = KeyShape(key) == 0
                          ? SurfacePixel(MainWindow, x - WhiteKeyWidth / 3 + BlackKeyWidth / 2, KeyboardTop + 50)
                          : SurfacePixel(MainWindow, x + WhiteKeyWidth / 2, KeyboardTop + 146);
    return colour == 0xFF0000;
}

// A grey ledger line (2 pixels thick) through (x, y).
inline bool LedgerLineAt(int x, int y)
{
    for (int dy = -1; dy <= 1; dy++)
        if (SurfacePixel(MainWindow, x, y + dy) == 0x808080)
            return true;
    return false;
}

class NoteEngine : public testing::Test {
protected:
    void SetUp() override;
};

#endif
