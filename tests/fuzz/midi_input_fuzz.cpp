// Fuzz target: the MIDI input path from the wire to the output. The program
// runs headless with an input device that plays the fuzzer's data, either as
// the bytes a port delivers (parsed by the layer) or as arbitrary values handed
// to the program's callback as short messages. Whatever comes in, the program
// may only send well-formed short messages on channel 1.
#include "app/app.h"
#include "keys/keys.h"
#include "midi/midi.h"
#include "testing/midi_testing.h"
#include "testing/window_testing.h"

#include <QApplication>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

bool CopyFile(const std::string &from, const std::string &to)
{
    FILE *in = fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE *out = fopen(to.c_str(), "wb");
    char buffer[65536];
    size_t n;
    while (out && (n = fread(buffer, 1, sizeof buffer, in)) > 0)
        fwrite(buffer, 1, n, out);
    fclose(in);
    return out && fclose(out) == 0;
}

bool WellFormed(DWORD message)
{
    DWORD status = message & 0xFF, data1 = (message >> 8) & 0xFF, data2 = (message >> 16) & 0xFF;
    if (message >> 24 || data1 > 127 || data2 > 127)
        return false;
    return status == 0x90 || (status == 0xC0 && data2 == 0) || message == 0x7BB0;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: libFuzzer ends the process with exit(), and Qt's
    // application object does not survive destruction after its statics.
    new QApplication(*argc, *argv);
    char here[4096];
    if (!getcwd(here, sizeof here))
        abort();
    // The program loads its music font from the working directory; without it
    // the start-up would stop at a message box.
    char pattern[] = "/tmp/velorin-fuzz.XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0 ||
        !CopyFile(VELORIN_SOURCE_DIR "/fonts/MAESTRO_.TTF", std::string(pattern) + "/MAESTRO_.TTF")) {
        fprintf(stderr, "midi_input_fuzz: cannot prepare the working directory\n");
        abort();
    }
    TestMidiSetup setup;
    setup.inputs = {{"Fuzzed Keyboard", MMSYSERR_NOERROR}};
    UseTestMidiDevices(setup);
    InitializeWindowing();
    Instance = ProgramInstance();
    if (!CreateMainWindow() || MidiInOpened != 1)
        abort();
    PumpMessages();
    // The font is loaded; the folder can go, and libFuzzer finds its corpus
    // paths from where it started.
    unlink((std::string(pattern) + "/MAESTRO_.TTF").c_str());
    rmdir(pattern);
    if (chdir(here) != 0)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    ClearRecordedMidi();
    if (data[0] & 1) {
        std::vector<unsigned char> bytes(data + 1, data + size);
        InjectMidiBytes(0, bytes);
    } else {
        // Whole callback parameters, high bits and all, as a driver might pass them.
        for (size_t i = 1; i + 4 <= size; i += 4) {
            DWORD_PTR value = data[i] | data[i + 1] << 8 | data[i + 2] << 16 | (DWORD_PTR)data[i + 3] << 24;
            MidiInProc(MidiIn, MIM_DATA, 0, value, 0);
        }
    }
    PumpMessages();
    for (const MidiEvent &event : RecordedMidiEvents())
        if (event.kind == MidiEventKind::ShortMsg && !WellFormed(event.message)) {
            fprintf(stderr, "sent 0x%X\n", (unsigned)event.message);
            abort();
        }
    // Keeps the held-key list from filling up over a long run; it sends nothing.
    ForgetHeldKeys();
    return 0;
}
