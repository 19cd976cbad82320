// The settings file: what the writer puts on disk byte for byte, and what the
// reader takes from a table of files, hand-edited ones included.
#include "tests/display/program_fixture.h"

#include <fstream>
#include <iterator>

using namespace program_test;

namespace {

// Checks SaveSettings and ReadSettings against a real Velorin.ini in a temporary folder. Both work
// on the globals InputDevice, OutputDevice and DefaultVelocity and take no path, so the fixture
// makes that folder the working folder before each test. The tests save chosen values and compare
// the bytes or read them back after a reset, or plant bytes of their own for the reader. The last
// one moves to a folder where the file cannot be created.
std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before the
// reader opens it.
void WriteBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class SettingsFile : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        Reset();
    }
    void Reset()
    {
        InputDevice = 0;
        OutputDevice = -1;
        DefaultVelocity = 127;
    }
    std::string Path() const { return dir.path + "/Velorin.ini"; }
    TempDir dir;
};

TEST_F(SettingsFile, WriterPutsTheLinesByteForByte)
{
    struct Case {
        int input, output, velocity;
        std::string bytes;
    } cases[] = {
        {1, 0, 95, "Input Device=1\r\nOutput Device=0\r\nDefault Velocity=95\r\n"}, // 54 bytes
        {0, -1, 127, "Output Device=-1\r\nDefault Velocity=127\r\n"},               // 40 bytes
        {0, 2, 127, "Output Device=2\r\nDefault Velocity=127\r\n"},                 // 39 bytes
        {-1, 12, 15, "Input Device=-1\r\nOutput Device=12\r\nDefault Velocity=15\r\n"},
    };
    for (const Case &c : cases) {
        InputDevice = c.input;
        OutputDevice = c.output;
        DefaultVelocity = c.velocity;
        SaveSettings();
        // Each case overwrites the file of the one before, and the lengths fall from 54 to 40 to
        // 39 bytes, so a writer that did not truncate would leave a tail. Input device 0 gets no
        // line, but -1 does.
        EXPECT_EQ(FileBytes(Path()), c.bytes);
    }
    EXPECT_EQ(FileBytes(Path()).size(), 56u);
}

// What the program writes reads back as written, device ids of 10 and more too.
TEST_F(SettingsFile, EveryWrittenFileReadsBackAsWritten)
{
    for (int input : {0, 1, 3, 9, 10, 12, 255, -1})
        for (int output : {-1, 0, 7, 10, 42})
            for (int velocity : {127, 111, 63, 15}) {
                InputDevice = input;
                OutputDevice = output;
                DefaultVelocity = velocity;
                SaveSettings();
                // Without this the globals would still hold the saved values and a reader that did
                // nothing would pass. Input 0 has no line in the file and comes back from this
                // default.
                Reset();
                ReadSettings();
                EXPECT_EQ(InputDevice, input);
                EXPECT_EQ(OutputDevice, output);
                EXPECT_EQ(DefaultVelocity, velocity);
            }
}

TEST_F(SettingsFile, ReaderTakesWhatItCanAndLeavesTheRestAtItsDefault)
{
    // 17 + 21 = 38 bytes, so the filler is 473 bytes for the 511 row and 474 for the 512 row,
    // where nothing is taken.
    std::string valid = "Output Device=3\r\nDefault Velocity=95\r\n";
    // A velocity line on its own is expected to land in the output device, and a device without
    // digits gives 13 - 48 = -35.
    struct Case {
        const char *what;
        std::string bytes; // "absent": no file
        int input, output, velocity;
    } cases[] = {
        {"absent", "absent", 0, -1, 127},
        {"empty", "", 0, -1, 127},
        {"511 bytes", valid + std::string(511 - valid.size(), 'x'), 0, 3, 95},
        {"512 bytes", valid + std::string(512 - valid.size(), 'x'), 0, -1, 127},
        {"no '='", "Output Device 3\r\n", 0, -1, 127},
        {"only a velocity line", "Default Velocity=95\r\n", 0, 95, 127},
        {"input device 12", "Input Device=12\r\nOutput Device=0\r\nDefault Velocity=95\r\n", 12, 0, 95},
        {"input device 3, old form", "Input Device=3\r\nOutput Device=0\r\nDefault Velocity=95\r\n", 3, 0, 95},
        {"the mapper", "Output Device=-1\r\nDefault Velocity=127\r\n", 0, -1, 127},
        {"a lone minus", "Output Device=-\r\nDefault Velocity=127\r\n", 0, -1, 127},
        {"no digits in the device", "Output Device=\r\nDefault Velocity=80\r\n", 0, '\r' - 48, 80},
        {"ends after the input line", "Input Device=2\r\n", 2, -1, 127},
        {"ends after the output line", "Input Device=2\r\nOutput Device=5\r\n", 2, 5, 127},
        {"velocity without digits", "Output Device=1\r\nDefault Velocity=\r\n", 0, 1, 127},
        {"velocity 0", "Output Device=1\r\nDefault Velocity=0\r\n", 0, 1, 127},
        {"velocity 128", "Output Device=1\r\nDefault Velocity=128\r\n", 0, 1, 127},
        {"velocity 1", "Output Device=1\r\nDefault Velocity=1\r\n", 0, 1, 1},
        {"a huge velocity", "Output Device=1\r\nDefault Velocity=99999999999999999999\r\n", 0, 1, 127},
        {"a huge device", "Output Device=99999999999999999999\r\n", 0, 2147483647, 127},
        {"no line ends", "Output Device=4Default Velocity=50", 0, 4, 50},
    };
    for (const Case &c : cases) {
        // The file of the row before must not stand in for the absent one.
        unlink(Path().c_str());
        if (c.bytes != "absent")
            WriteBytes(Path(), c.bytes);
        Reset();
        ReadSettings();
        EXPECT_EQ(InputDevice, c.input) << c.what;
        EXPECT_EQ(OutputDevice, c.output) << c.what;
        EXPECT_EQ(DefaultVelocity, c.velocity) << c.what;
        // FileBytes gives an empty string when the file cannot be opened, which is what the absent
        // row compares with.
        EXPECT_EQ(FileBytes(Path()), c.bytes == "absent" ? "" : c.bytes) << c.what << ": the reader changed the file";
    }
}

// A folder nobody may write to (not even root): nothing written, nothing reported.
TEST_F(SettingsFile, AFolderThatCannotBeWrittenLosesTheChoiceQuietly)
{
    ASSERT_EQ(chdir("/proc"), 0);
    OutputDevice = 2;
    SaveSettings();
    // With no file to read, the globals are left alone: 2 stays and does not fall back to -1.
    ReadSettings();
    EXPECT_EQ(OutputDevice, 2);
    EXPECT_EQ(access("/proc/Velorin.ini", F_OK), -1);
}

} // namespace
