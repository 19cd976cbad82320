// The whole program with its panels, driven through menu commands (WM_COMMAND
// with the command id) and real clicks on the panel buttons.
#ifndef VELORIN_TESTS_PANEL_FIXTURE_H
#define VELORIN_TESTS_PANEL_FIXTURE_H

#include "../display/program_fixture.h"

#include <QApplication>
#include <QRadioButton>
#include <QWidget>

namespace panel_test {

using namespace program_test;

const int KeysCommand = 1536;
const int ChordsCommand = 1792;
const int TestCommand = 2304;
const int SharpsCommand = 2049;
const int FlatsCommand = 2050;

class PanelTest : public ProgramTest {
protected:
    void Command(int id)
    {
        SendMessageA(MainWindow, WM_COMMAND, id, 0);
        PumpMessages();
    }

    // A real click in the middle of the button, through the layer's button.
    void Push(HWND button)
    {
        ASSERT_TRUE(IsWindow(button));
        QWidget *w = ClientWidgetOf(button);
        int x = w->width() / 2, y = w->height() / 2;
        FeedMouse(button, QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
        PumpMessages();
        FeedMouse(button, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
        PumpMessages();
    }

    static std::string Label(HWND button)
    {
        QWidget *w = ClientWidgetOf(button);
        QRadioButton *face = w ? w->findChild<QRadioButton *>() : nullptr;
        return face ? face->text().toStdString() : "<no button>";
    }

    static bool Checked(HWND button) { return SendMessageA(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }

    // Indexes of the checked buttons among `count` handles.
    static std::vector<int> CheckedOf(const HWND *buttons, int count)
    {
        std::vector<int> checked;
        for (int i = 0; i < count; i++)
            if (Checked(buttons[i]))
                checked.push_back(i);
        return checked;
    }

    static QRect Place(HWND button)
    {
        QWidget *w = ClientWidgetOf(button);
        return w ? w->geometry() : QRect();
    }

    // The button widgets under the main window, destroyed ones not counted.
    static int ButtonWidgetCount()
    {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return (int)ClientWidgetOf(MainWindow)->findChildren<QRadioButton *>().size();
    }

    // Where a key is drawn: the middle of the lower white part, or of the black key.
    static QPoint KeyPoint(int note)
    {
        int key = NoteToKey(note);
        int x = KeyboardLeft + KeyColumn(key) * WhiteKeyWidth;
        if (KeyShape(key) == 0)
            return QPoint(x - WhiteKeyWidth / 3 + BlackKeyWidth / 2, KeyboardTop + 50);
        return QPoint(x + WhiteKeyWidth / 2, KeyboardTop + 130);
    }

    bool DrawnPressed(int note) const
    {
        QPoint p = KeyPoint(note);
        return Pixel(p.x(), p.y()) == Blue;
    }

    // The notes 36..95 whose keys are drawn blue.
    std::vector<int> PressedKeys() const
    {
        std::vector<int> notes;
        for (int n = 36; n <= 95; n++)
            if (DrawnPressed(n))
                notes.push_back(n);
        return notes;
    }

    // A click on a key of the drawn keyboard.
    void ClickKey(int note)
    {
        QPoint p = KeyPoint(note);
        Click(p.x(), p.y());
    }

    // The notes of the note-ons (velocity > 0) and of the releases among the messages.
    static std::vector<int> NotesOn(const std::vector<DWORD> &sent)
    {
        std::vector<int> notes;
        for (DWORD m : sent)
            if ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) != 0)
                notes.push_back((m >> 8) & 0x7F);
        return notes;
    }
    static std::vector<int> NotesOff(const std::vector<DWORD> &sent)
    {
        std::vector<int> notes;
        for (DWORD m : sent)
            if ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F) == 0)
                notes.push_back((m >> 8) & 0x7F);
        return notes;
    }
};

} // namespace panel_test

#endif
