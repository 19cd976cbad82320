// The engine fixture: the program's window up to its first paint, with every
// MIDI device a recording test device.
#include "tests/keys/engine.h"

#include <QElapsedTimer>

void NoteEngine::SetUp()
{
    UseTestMidiDevices();
    InitializeWindowing();
    Instance = ProgramInstance();
    ASSERT_TRUE(CreateMainWindow());
    // DrawKey restores from the back buffer, which the first paint creates.
    QElapsedTimer timer;
    timer.start();
    while (FirstPaint == 1 && timer.elapsed() < 10000)
        PumpMessages();
    ASSERT_EQ(FirstPaint, 0);
    PumpMessages();
    ClearRecordedMidi();
}

std::vector<DWORD> Sent()
{
    std::vector<DWORD> messages;
    for (const MidiEvent &event : RecordedMidiEvents())
        if (event.kind == MidiEventKind::ShortMsg)
            messages.push_back(event.message);
    ClearRecordedMidi();
    return messages;
}
