// The instrument list: opened from the menu, chosen by keys or a click,
// closed by Esc or its close box without a change.
#include "tests/display/program_fixture.h"

#include <QAbstractItemView>
#include <QWidget>

using namespace program_test;

namespace {

// Drives the instrument list with commands, keys and mouse events, and checks the program change
// sent, the value of Program and whether the list window is gone. Open sends the menu command and
// then clears the MIDI record, so a later SentSince covers only what happened after that opening.
// Program links one opening to the next: the list selects it when it opens, and a choice writes it
// back.
const DWORD ProgramChange = 0xC0;

class InstrumentListTest : public ProgramTest {
protected:
    void Open()
    {
        SendMessageA(MainWindow, WM_COMMAND, 512, 0);
        PumpMessages();
        ASSERT_TRUE(IsWindow(InstrumentList));
        ClearRecordedMidi();
    }
    void ListKey(int evdev, Qt::Key key)
    {
        FeedKey(InstrumentList, true, evdev, key);
        FeedKey(InstrumentList, false, evdev, key);
        PumpFor(30); // key releases wait a moment for a repeat
    }
    LRESULT Selection() { return SendMessageA(InstrumentList, LB_GETCURSEL, 0, 0); }
    void Click(int row)
    {
        auto *view = qobject_cast<QAbstractItemView *>(ClientWidgetOf(InstrumentList));
        QModelIndex index = view->model()->index(row, 0);
        // Scroll first: visualRect depends on the current scroll position, and a row such as 73
        // could otherwise lie outside the visible part, where the click would miss it.
        view->scrollTo(index);
        QPoint at = view->visualRect(index).center();
        FeedMouse(InstrumentList, QEvent::MouseButtonPress, at.x(), at.y(), Qt::LeftButton, Qt::LeftButton);
        FeedMouse(InstrumentList, QEvent::MouseButtonRelease, at.x(), at.y(), Qt::LeftButton, Qt::NoButton);
        PumpMessages();
    }
};

TEST_F(InstrumentListTest, OpensBelowTheBarWithTheProgramSelected)
{
    Program = 40;
    Open();
    EXPECT_EQ(Selection(), 40);
    EXPECT_EQ(SendMessageA(InstrumentList, LB_GETCOUNT, 0, 0), 128);
    EXPECT_EQ(GetFocus(), InstrumentList);
    QWidget *frame = FrameWidgetOf(InstrumentList);
    EXPECT_EQ(frame->windowTitle().toStdString(), "Instruments");
    EXPECT_EQ(frame->width(), 240);
    EXPECT_EQ(frame->y(), MenuCaptionHeight);
    EXPECT_EQ(frame->x(), 0);
    EXPECT_TRUE(frame->isVisible());
    // The names are numbered from 0, so the prefix equals the index and the value a program change
    // carries.
    EXPECT_STREQ(InstrumentNames[87], "087 Syn Brass & Lead");
    EXPECT_STREQ(InstrumentNames[127], "127 Gun Shot");
    // A second command while it is open is ignored.
    HWND first = InstrumentList;
    SendMessageA(MainWindow, WM_COMMAND, 512, 0);
    PumpMessages();
    EXPECT_EQ(InstrumentList, first);
    int lists = 0;
    // An unchanged InstrumentList would not rule out a second window, so this walks a range of
    // handle values and counts the frames with the list's title. IsWindow comes first so that the
    // widget is looked up only for live handles.
    for (HWND w = (HWND)0x10010; w < (HWND)0x20000; w = (HWND)((uintptr_t)w + 4))
        lists += IsWindow(w) && FrameWidgetOf(w) && FrameWidgetOf(w)->windowTitle() == "Instruments";
    EXPECT_EQ(lists, 1);
}

TEST_F(InstrumentListTest, DownDownEnterChoosesTheThirdInstrumentFromViolin)
{
    Program = 40;
    Open();
    ListKey(108, Qt::Key_Down);
    ListKey(108, Qt::Key_Down);
    EXPECT_TRUE(SentSince().empty()); // arrows only move the selection
    ListKey(0x1C, Qt::Key_Return);
    // The instrument goes in the second byte: 0xC0 | 42 << 8 is 0x2AC0. Two steps down from 40
    // give 42.
    EXPECT_EQ(SentSince(), std::vector<DWORD>{ProgramChange | 42 << 8});
    EXPECT_EQ(Program, 42);
    EXPECT_FALSE(IsWindow(InstrumentList));
    EXPECT_EQ(InstrumentListOpen, 0);
}

TEST_F(InstrumentListTest, AClickChoosesAndTheNextOpeningShowsTheChoice)
{
    Open();
    Click(73);
    EXPECT_EQ(SentSince(), std::vector<DWORD>{ProgramChange | 73 << 8});
    EXPECT_FALSE(IsWindow(InstrumentList));
    Open();
    EXPECT_EQ(Selection(), 73);
}

TEST_F(InstrumentListTest, EscAndTheCloseBoxCloseWithoutAChange)
{
    Program = 5;
    Open();
    ListKey(108, Qt::Key_Down);
    ListKey(1, Qt::Key_Escape);
    EXPECT_FALSE(IsWindow(InstrumentList));
    EXPECT_EQ(InstrumentListOpen, 0);
    Open();
    // The arrow had moved the selection to 6; Esc drops that, and the new list starts from Program
    // again.
    EXPECT_EQ(Selection(), 5);
    FrameWidgetOf(InstrumentList)->close();
    PumpMessages();
    EXPECT_FALSE(IsWindow(InstrumentList));
    // The second Open cleared the record, so this covers the close box; the unchanged Program
    // below covers both ways of closing.
    EXPECT_TRUE(SentSince().empty());
    EXPECT_EQ(Program, 5);
    Open(); // "&Instrument" opens it again
    EXPECT_TRUE(IsWindow(InstrumentList));
}

// With nothing selected (LB_GETCURSEL -1) a click closes the list and sends no
// program change of -1, nor any other.
TEST_F(InstrumentListTest, AButtonUpWithNothingSelectedSendsNothing)
{
    Program = 9;
    Open();
    SendMessageA(InstrumentList, LB_SETCURSEL, (WPARAM)-1, 0);
    // The button-up is posted on its own because a full click would first select the row under the
    // mouse.
    PostMessageA(InstrumentList, WM_LBUTTONUP, 0, 0);
    PumpMessages();
    EXPECT_FALSE(IsWindow(InstrumentList));
    EXPECT_TRUE(SentSince().empty());
    EXPECT_EQ(Program, 9);
    // Enter with nothing selected keeps the list open.
    Open();
    SendMessageA(InstrumentList, LB_SETCURSEL, (WPARAM)-1, 0);
    PostMessageA(InstrumentList, WM_KEYUP, VK_RETURN, 0);
    PumpMessages();
    EXPECT_TRUE(IsWindow(InstrumentList));
    EXPECT_TRUE(SentSince().empty());
}

TEST_F(InstrumentListTest, ClosingTheMainWindowTakesTheListWithIt)
{
    Open();
    SendMessageA(MainWindow, WM_COMMAND, 256, 0);
    // Checked without pumping: the list must already be gone when the command returns.
    EXPECT_FALSE(IsWindow(InstrumentList));
    EXPECT_EQ(InstrumentListOpen, 0);
}

} // namespace
