// The menu bar as the user finds it, built from the devices present and the
// settings read, and the commands that change devices, volume and the file.
#include "tests/display/program_fixture.h"

#include "testing/menu_testing.h"

#include <QWidget>

#include <fstream>
#include <iterator>

using namespace program_test;

namespace {

// Starts the program with a chosen set of recording MIDI devices and a chosen settings file, then
// checks the menu bar, the check marks, the rewritten file and the recorded MIDI traffic against
// each other. A test describes its devices and settings first, since StartWith launches the
// program as its last step. After that, commands go in through Choose or a raw WM_COMMAND, and the
// results are read back from the live menu, the program's globals and Velorin.ini.
std::string FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a pop-up shows: its ids, and the id with the check mark (0 for none).
struct Popup {
    std::vector<UINT> ids;
    UINT checked = 0;
};

// Matches the label exactly, ampersand included. A label missing from the bar gives no ids and a
// checked of 0, just like a pop-up without a mark, so tests for a missing menu look at BarLabels
// instead.
Popup PopupOf(const std::string &label)
{
    Popup popup;
    for (const ShownMenuItem &entry : ShownMenuBar(MainWindow))
        if (entry.text == label)
            for (const ShownMenuItem &item : entry.items) {
                popup.ids.push_back(item.id);
                if (item.checked)
                    popup.checked = popup.checked ? 9999 : item.id; // two marks would be a fault
            }
    return popup;
}

std::vector<std::string> BarLabels()
{
    std::vector<std::string> labels;
    for (const ShownMenuItem &entry : ShownMenuBar(MainWindow))
        labels.push_back(entry.text);
    return labels;
}

class MenuBarProgram : public ProgramTest {
protected:
    // The names count from 1 but the device numbers from 0: "Port 3" is output device 2.
    void StartWith(int inputs, int outputs, const std::string &settings = "")
    {
        for (int i = 0; i < inputs; ++i)
            midiSetup.inputs.push_back({"Keyboard " + std::to_string(i + 1), MMSYSERR_NOERROR});
        for (int i = 0; i < outputs; ++i)
            midiSetup.outputs.push_back({"Port " + std::to_string(i + 1), MMSYSERR_NOERROR});
        // Without settings no file is created, which lets HasSettings show later whether the
        // program wrote one. The temporary stream is closed at the end of this statement, so the
        // text is on disk before the program starts.
        if (!settings.empty())
            std::ofstream(workTempDir.path + "/Velorin.ini", std::ios::binary) << settings;
        StartProgram();
    }
    // Empty so that nothing runs before the test has filled midiSetup and called StartWith.
    void SetUp() override {}
    std::string Settings() const { return FileBytes(workDir + "/Velorin.ini"); }
    // Tells a missing file from an empty one; Settings() gives an empty string for both.
    bool HasSettings() const { return access((workDir + "/Velorin.ini").c_str(), F_OK) == 0; }
    // A failed ASSERT in here leaves only this helper: the test records the failure and carries on
    // with its next line.
    void Choose(UINT id)
    {
        ASSERT_TRUE(ClickMenuItem(MainWindow, id)) << id;
        PumpMessages();
    }
};

TEST_F(MenuBarProgram, TwoInputsThreeOutputsAndNoSettings)
{
    StartWith(2, 3);
    EXPECT_EQ(BarLabels(), (std::vector<std::string>{"&Exit", "&Instrument", "Input &Device", "&Output Device",
                                                     "Default Key &Volume", "&Accidental", "Show &Keys",
                                                     "Play a &Chord", "&Note Reading Test", "&About"}));
    EXPECT_EQ(PopupOf("Input &Device").ids, (std::vector<UINT>{768, 769}));
    EXPECT_EQ(PopupOf("Input &Device").checked, 768u);
    // An output's id is 1024 plus its device number. The mapper is device -1 and so gets 1023; the
    // three ports get 1024 to 1026.
    EXPECT_EQ(PopupOf("&Output Device").ids, (std::vector<UINT>{1023, 1024, 1025, 1026}));
    EXPECT_EQ(PopupOf("&Output Device").checked, 1023u);
    EXPECT_EQ(PopupOf("Default Key &Volume").ids,
              (std::vector<UINT>{1280, 1281, 1282, 1283, 1284, 1285, 1286, 1287}));
    EXPECT_EQ(PopupOf("Default Key &Volume").checked, 1280u);
    EXPECT_EQ(PopupOf("&Accidental").ids, (std::vector<UINT>{2049, 2050}));
    EXPECT_EQ(PopupOf("&Accidental").checked, 2049u);
    std::vector<ShownMenuItem> bar = ShownMenuBar(MainWindow);
    // These stop the test before the indexing below could run past the end of a vector.
    ASSERT_GE(bar.size(), 6u);
    ASSERT_GE(bar[3].items.size(), 4u);
    ASSERT_GE(bar[4].items.size(), 3u);
    ASSERT_GE(bar[5].items.size(), 2u);
    EXPECT_EQ(bar[3].items[0].text, "Built-in Synthesizer");
    EXPECT_EQ(bar[3].items[3].text, "Port 3");
    EXPECT_EQ(bar[4].items[2].text, " 96");
    EXPECT_EQ(bar[5].items[1].text, "b");
    EXPECT_FALSE(HasSettings()); // nothing written until something is chosen
    // The client area is the window below the bar: the layout still fills it.
    RECT client;
    GetClientRect(MainWindow, &client);
    EXPECT_EQ(client.bottom, ClientRect.bottom);
    EXPECT_EQ(ClientWidgetOf(MainWindow)->y(), GetSystemMetrics(SM_CYMENU));
}

TEST_F(MenuBarProgram, WithoutInputsTheOutputMenuFollowsTheInstrument)
{
    StartWith(0, 1);
    std::vector<std::string> labels = BarLabels();
    ASSERT_GE(labels.size(), 3u);
    EXPECT_EQ(labels[1], "&Instrument");
    EXPECT_EQ(labels[2], "&Output Device");
    // One fewer than the ten labels seen with inputs present: the input menu is left out
    // altogether, not shown empty.
    EXPECT_EQ(labels.size(), 9u);
}

TEST_F(MenuBarProgram, WithoutTheMapperThereIsNoOutputMenuAndTheChosenDeviceStillOpens)
{
    // Has to be set before StartWith, which starts the program.
    midiSetup.hasMapper = false;
    StartWith(1, 2, "Output Device=1\r\nDefault Velocity=127\r\n");
    std::vector<std::string> labels = BarLabels();
    EXPECT_EQ(std::count(labels.begin(), labels.end(), "&Output Device"), 0);
    ASSERT_FALSE(RecordedMidiEvents().empty());
    EXPECT_EQ(RecordedMidiEvents()[0].kind, MidiEventKind::Open);
    EXPECT_EQ(RecordedMidiEvents()[0].device, 1);
}

// Check marks at start follow the settings read; an id without item shows none.
struct MarkCase {
    const char *settings;
    // The ids expected to carry the mark, 0 where no item should have one.
    UINT input, output, volume;
};

class MenuBarMarks : public MenuBarProgram, public testing::WithParamInterface<MarkCase> {};

TEST_P(MenuBarMarks, FollowTheSettingsRead)
{
    // Two inputs and three outputs give the ids 768 to 769 and 1023 to 1026. Output 7 would need
    // 1031 and input 5 would need 773, so those cases expect 0. Where the settings have no input
    // line, the first input, 768, is marked.
    StartWith(2, 3, GetParam().settings);
    EXPECT_EQ(PopupOf("Input &Device").checked, GetParam().input);
    EXPECT_EQ(PopupOf("&Output Device").checked, GetParam().output);
    EXPECT_EQ(PopupOf("Default Key &Volume").checked, GetParam().volume);
}

// A velocity between two items still marks one: 100 marks 1282, labelled " 96". A velocity of 1 is
// valid but below the lowest item, so nothing is marked.
INSTANTIATE_TEST_SUITE_P(
    Settings, MenuBarMarks,
    testing::Values(MarkCase{"Input Device=1\r\nOutput Device=2\r\nDefault Velocity=100\r\n", 769, 1026, 1282},
                    MarkCase{"Output Device=7\r\nDefault Velocity=63\r\n", 768, 0, 1284},
                    MarkCase{"Input Device=5\r\nOutput Device=-1\r\nDefault Velocity=15\r\n", 0, 1023, 1287},
                    MarkCase{"Output Device=0\r\nDefault Velocity=1\r\n", 768, 1024, 0},
                    // Outside 1..127 the velocity is taken as absent: 127, "128".
                    MarkCase{"Output Device=0\r\nDefault Velocity=0\r\n", 768, 1024, 1280},
                    MarkCase{"Output Device=0\r\nDefault Velocity=500\r\n", 768, 1024, 1280}));

TEST_F(MenuBarProgram, VolumeMovesTheMarkRewritesTheFileAndSetsTheKeysVelocity)
{
    StartWith(0, 0, "Output Device=-1\r\nDefault Velocity=100\r\n");
    EXPECT_EQ(PopupOf("Default Key &Volume").checked, 1282u);
    Choose(1280); // "128": the mark leaves " 96"
    EXPECT_EQ(PopupOf("Default Key &Volume").checked, 1280u);
    Choose(1284); // " 64"
    EXPECT_EQ(PopupOf("Default Key &Volume").checked, 1284u);
    // The velocity is one less than the label: " 64" stands for 63, as "128" does for 127.
    EXPECT_EQ(DefaultVelocity, 63);
    EXPECT_EQ(Settings(), "Output Device=-1\r\nDefault Velocity=63\r\n");
    ClearRecordedMidi();
    Key(true, 0x10);
    Key(false, 0x10);
    PumpFor(30);
    std::vector<DWORD> sent = SentSince();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0], NoteOnMessage(60, 63));
    // An id in the range without an item changes nothing.
    SendMessageA(MainWindow, WM_COMMAND, 1300, 0);
    // The items step down by 16 from 127 at id 1280, so taking 1300 at face value would give 127 -
    // 20 * 16 = -193.
    EXPECT_EQ(DefaultVelocity, 63);
}

TEST_F(MenuBarProgram, OutputDeviceReopensWithTheInstrumentAndIsWritten)
{
    StartWith(0, 3);
    // Drops the open and the instrument message of the start, so the events below come from the
    // choice alone.
    ClearRecordedMidi();
    Choose(1026);
    EXPECT_EQ(Settings(), "Output Device=2\r\nDefault Velocity=127\r\n");
    // 17 bytes for the first line and 22 for the second, each with its two-byte line ending.
    EXPECT_EQ(Settings().size(), 39u);
    EXPECT_EQ(PopupOf("&Output Device").checked, 1026u);
    std::vector<MidiEvent> events = RecordedMidiEvents();
    // The order matters: the mapper is closed before port 2 is opened, and the newly opened device
    // is then told the instrument (0xC0, program 0 on the first channel).
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, MidiEventKind::Close);
    EXPECT_EQ(events[0].device, -1);
    EXPECT_EQ(events[1].kind, MidiEventKind::Open);
    EXPECT_EQ(events[1].device, 2);
    EXPECT_EQ(events[2].message, 0xC0u);
}

TEST_F(MenuBarProgram, InputDeviceZeroWritesNothing)
{
    StartWith(3, 0);
    Choose(770);
    EXPECT_EQ(Settings(), "Input Device=2\r\nOutput Device=-1\r\nDefault Velocity=127\r\n");
    EXPECT_EQ(PopupOf("Input &Device").checked, 770u);
    Choose(768);
    EXPECT_EQ(PopupOf("Input &Device").checked, 768u);
    EXPECT_EQ(InputDevice, 0);
    // The choice took effect in the running program, but the file still names input 2 until
    // something else rewrites it.
    EXPECT_EQ(Settings(), "Input Device=2\r\nOutput Device=-1\r\nDefault Velocity=127\r\n");
    std::vector<std::string> calls = RecordedMidiInputCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.back(), "0 open");
    // A later volume choice writes the file without an input line.
    Choose(1281);
    // Leaving the line out loses nothing, as settings without one select input 0. The velocity 111
    // is one step of 16 below 127.
    EXPECT_EQ(Settings(), "Output Device=-1\r\nDefault Velocity=111\r\n");
}

TEST_F(MenuBarProgram, AboutAndExit)
{
    StartWith(0, 0);
    Choose(2816);
    ASSERT_EQ(ShownMessageBoxes().size(), 1u);
    const ShownMessageBox &box = ShownMessageBoxes()[0];
    EXPECT_EQ(box.owner, MainWindow);
    EXPECT_EQ(box.caption, "Velorin");
    EXPECT_EQ(box.type, (UINT)MB_OK);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(box.text.rfind("Version 1.17\nMar 18, 2012\n", 0), 0u);
    EXPECT_EQ(std::count(box.text.begin(), box.text.end(), '\n'), 4);
    // Without this the instrument message of the start would be the first one recorded, not the
    // one sent on exit.
    ClearRecordedMidi();
    Choose(256);
    EXPECT_FALSE(IsWindow(MainWindow));
    EXPECT_TRUE(QuitRequested());
    ASSERT_FALSE(RecordedMidiMessages(-1).empty());
    // All notes off: controller 0x7B with value 0 on the first channel, sent to the mapper.
    EXPECT_EQ(RecordedMidiMessages(-1)[0], 0x7BB0u);
    EXPECT_FALSE(HasSettings()); // nothing written at exit
}

TEST_F(MenuBarProgram, F10ReachesTheBarAndEscGivesTheKeysBack)
{
    StartWith(0, 0);
    // 0x44 is the scan code of F10.
    Key(true, 0x44);
    Key(false, 0x44);
    PumpMessages();
    EXPECT_TRUE(MenuKeyboard(MainWindow).barHasKeyboard);
    PressFocusedKey(Qt::Key_Escape);
    PumpMessages();
    ClearRecordedMidi();
    // Q sounds middle C again, which shows that the keys reach the piano and no longer the bar.
    Key(true, 0x10);
    PumpMessages();
    EXPECT_EQ(SentSince(), std::vector<DWORD>{NoteOnMessage(60, 127)});
}

} // namespace
