// The MIDI functions called from several threads at once, as the Win32 contract
// allows and MIDI input brings about. Under the ThreadSanitizer run of the test
// command any unguarded state shows up as a race.
#include "testing/midi_testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

void CALLBACK Forward(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
{
    // The input thread plays what it gets, as a thru program would.
    if (message == MIM_DATA)
        midiOutShortMsg((HMIDIOUT)instance, (DWORD)param1);
}

} // namespace

TEST(MidiThreads, OutputAndInputCallsFromManyThreads)
{
    TestMidiSetup setup;
    setup.outputs = {{"Shared", MMSYSERR_NOERROR}, {"Other", MMSYSERR_NOERROR}};
    setup.inputs = {{"Keyboard", MMSYSERR_NOERROR}};
    UseTestMidiDevices(setup);

    HMIDIOUT shared = nullptr;
    ASSERT_EQ(midiOutOpen(&shared, 0, 0, 0, CALLBACK_NULL), (MMRESULT)MMSYSERR_NOERROR);
    HMIDIIN in = nullptr;
    ASSERT_EQ(midiInOpen(&in, 0, (DWORD_PTR)Forward, (DWORD_PTR)shared, CALLBACK_FUNCTION), (MMRESULT)MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(in), (MMRESULT)MMSYSERR_NOERROR);

    const int Rounds = 2000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Two players on one handle, each pressing and releasing its own notes,
    // with running status in between.
    for (int player = 0; player < 2; player++)
        threads.emplace_back([&, player] {
            for (int i = 0; i < Rounds; i++) {
                DWORD note = 40 + player * 20 + i % 20;
                failures += midiOutShortMsg(shared, 0x90 | note << 8 | 100 << 16) != MMSYSERR_NOERROR;
                failures += midiOutShortMsg(shared, 0x80 | note << 8) != MMSYSERR_NOERROR;
            }
        });
    // Another device opened and closed meanwhile changes the table of handles.
    threads.emplace_back([&] {
        for (int i = 0; i < Rounds / 4; i++) {
            HMIDIOUT other = nullptr;
            failures += midiOutOpen(&other, 1, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR;
            midiOutShortMsg(other, 0x7F3C90);
            failures += midiOutClose(other) != MMSYSERR_NOERROR;
        }
    });
    // A keyboard on its own thread, played through to the shared device.
    threads.emplace_back([&] {
        for (int i = 0; i < Rounds; i++)
            InjectMidiBytes(0, {0x91, (unsigned char)(i % 20), 90, (unsigned char)(i % 20), 0});
    });
    // The GUI thread stops and starts the input while it plays.
    for (int i = 0; i < Rounds / 4; i++) {
        midiInStop(in);
        midiInStart(in);
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);

    // Every note was released, so the reset finds none still sounding: it sends
    // All Notes Off on the 16 channels and nothing else.
    ASSERT_EQ(midiInClose(in), (MMRESULT)MMSYSERR_NOERROR);
    ClearRecordedMidi();
    ASSERT_EQ(midiOutReset(shared), (MMRESULT)MMSYSERR_NOERROR);
    std::vector<DWORD> expected;
    for (DWORD channel = 0; channel < 16; channel++)
        expected.push_back(0xB0 | channel | 123 << 8);
    EXPECT_EQ(RecordedMidiMessages(0), expected);
    EXPECT_EQ(midiOutClose(shared), (MMRESULT)MMSYSERR_NOERROR);
}
