// A random user session against the whole program started in this process:
// keys held and released in any order, mouse drags and clicks, MIDI input,
// menu commands, panel buttons, resizes and deactivation, each followed by a
// check of what a user relies on. Seeded and repeatable. Shared by the test
// (a short session) and bench/random_session (a long one).
#ifndef VELORIN_TESTS_RANDOM_SESSION_H
#define VELORIN_TESTS_RANDOM_SESSION_H

#include <QApplication>
#include <QRadioButton>
#include <QWidget>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "display/display.h"
#include "keys/keys.h"
#include "panels/panels.h"
#include "testing/midi_testing.h"
#include "testing/window_testing.h"

namespace session {

// Step logs an event before Check runs, so the last line of recent is normally the event that
// broke the rule, with up to eleven earlier ones above it.
struct Violation {
    long event;
    std::string rule;
    std::string detail;
    std::string recent; // the events just before it
};

// The last two counts show that the session put the rules to work: with no key ever drawn pressed,
// or never everything up, violations would stay empty without proving anything.
struct Result {
    long events = 0;
    std::vector<Violation> violations; // the first few of each rule
    std::map<std::string, long> counts; // violations by rule
    std::map<std::string, long> kinds;  // events by kind
    long keysSeenPressed = 0;           // keys found drawn pressed, over all checks
    long allUpChecks = 0;               // checks made with everything up
};

// Keeps two models beside the program: what the user holds down, changed by the event methods, and
// what sounds, rebuilt from the MIDI messages sent. Check compares both with the program's
// globals, its drawn pixels and its button widgets, so the main window must exist before Run.
class RandomSession {
public:
    // One seed goes both to this class's generator and to the global RandomSeed, so that a
    // repeated session does not differ through either.
    explicit RandomSession(unsigned seed) : random(seed) { RandomSeed = seed; }

    // after, when given, is called after each event and its check, with what the event was.
    Result Run(long events, const std::function<void(long event, const std::string &what)> &after = {})
    {
        // Each event is checked before the next is made, so a violation can be put down to one
        // event. Whatever is still held at the end stays held; nothing is released here.
        for (long i = 0; i < events; i++) {
            current = i;
            Step();
            Check();
            if (after)
                after(i, recent.empty() ? std::string() : recent.back());
        }
        result.events = events;
        return result;
    }

private:
    // ---- the user's side: what is held down
    std::set<int> keysDown;  // scan codes
    bool buttonDown = false;
    std::set<int> midiDown;  // notes held on channel 1 of the MIDI keyboard
    // The last point the pointer was sent to. A release without a move before it happens here.
    int mouseX = 0, mouseY = 0;
    bool active = true;

    // ---- what sounds, from the messages sent
    bool sounding[128] = {};

    // Every choice is drawn from this one generator in order, so an added, removed or moved Pick
    // changes all later events of a given seed.
    std::mt19937 random;
    long current = 0;
    std::vector<std::string> recent;
    Result result;

    // Gives 0 to n - 1, both included. n must be at least 1, since the distribution needs a range
    // that is not empty; callers guard sizes that can be 0.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool Chance(int percent) { return Pick(100) < percent; }

    // VELORIN_SESSION_TRACE=1 prints every event and every message sent.
    bool trace = getenv("VELORIN_SESSION_TRACE") != nullptr;

    void Log(const std::string &what)
    {
        if (trace)
            fprintf(stderr, "%ld %s\n", current, what.c_str());
        // The kind is the text up to the first space: "key-down 30 (repeat)" counts as "key-down".
        // With no space, as in "activate", find gives npos and the whole text is the kind.
        result.kinds[what.substr(0, what.find(' '))]++;
        recent.push_back(what);
        if (recent.size() > 12)
            recent.erase(recent.begin());
    }

    // ---- events
    void Step()
    {
        // The bounds are running totals in thousandths: 0 to 449 is a key event (45 %), 450 to 569
        // a mouse move (12 %), and 990 to 999 a lost capture (1 %). Widening one range narrows its
        // neighbour.
        int r = Pick(1000);
        // Keys are held a few at a time, so that all of them are often up.
        if (r < 450)
            !keysDown.empty() && Chance(60) ? ReleaseKey_() : PressKey_();
        else if (r < 570)
            MoveMouse();
        else if (r < 640)
            PressButton();
        else if (r < 720)
            ReleaseButton();
        else if (r < 800)
            MidiInput();
        else if (r < 860)
            MenuCommand();
        else if (r < 960)
            PushPanelButton_();
        else if (r < 975)
            ResizeWindow();
        else if (r < 990)
            SwitchActivation();
        else
            LoseCapture();
        // Posted messages, such as those of MidiInput, are handled here. Without it Check would
        // compare the new held state with a program that has not yet seen the event.
        PumpMessages();
    }

    // Scan codes of the note keys and a few that play nothing.
    int RandomScanCode()
    {
        static const int extra[] = {0x01, 0x0E, 0x1C, 0x39, 0x3B};
        if (Chance(10))
            return extra[Pick(5)];
        // Draws codes 1 to 53 until one has a note, so each note key in that range is equally
        // likely. It ends only because some of them do have one.
        for (;;) {
            int s = 1 + Pick(53);
            if (KeyNote(s) != -1)
                return s;
        }
    }

    void PressKey_()
    {
        int s = RandomScanCode();
        // A code already held is sent again as an auto-repeat. The set keeps it once, so a single
        // release ends it however often it repeated.
        bool repeat = keysDown.count(s) != 0;
        FeedKey(MainWindow, true, s, Qt::Key_unknown, Qt::NoModifier, repeat);
        keysDown.insert(s);
        Log("key-down " + std::to_string(s) + (repeat ? " (repeat)" : ""));
    }

    void ReleaseKey_()
    {
        if (keysDown.empty())
            return PressKey_();
        auto it = keysDown.begin();
        std::advance(it, Pick((int)keysDown.size()));
        // The code is copied first, because erase invalidates the iterator.
        int s = *it;
        keysDown.erase(it);
        FeedKey(MainWindow, false, s);
        Log("key-up " + std::to_string(s));
    }

    // Mostly on the keyboard, sometimes anywhere in the window.
    void RandomPoint()
    {
        int width = ClientRect.right > 0 ? ClientRect.right : 1280;
        // Before the keyboard has a size, or when minimised, WhiteKeyWidth can be 0 and Pick would
        // get an empty range; the point then comes from the whole window.
        if (Chance(80) && WhiteKeyWidth > 0) {
            mouseX = KeyboardLeft + Pick(35 * WhiteKeyWidth);
            // Covers from 20 pixels above the keyboard's top to 169 below it, so drags also cross
            // its upper edge.
            mouseY = KeyboardTop - 20 + Pick(190);
        } else {
            mouseX = Pick(width);
            mouseY = Pick(ClientRect.bottom > 0 ? ClientRect.bottom : 1000);
        }
    }

    Qt::MouseButtons Buttons() const { return buttonDown ? Qt::LeftButton : Qt::NoButton; }

    void MoveMouse()
    {
        RandomPoint();
        FeedMouse(MainWindow, QEvent::MouseMove, mouseX, mouseY, Qt::NoButton, Buttons());
        Log("mouse-move " + std::to_string(mouseX) + "," + std::to_string(mouseY));
    }

    void PressButton()
    {
        // With the button already down this becomes a release, and ReleaseButton turns into a
        // press when it is up. Each hands over only in the state the other accepts, so they cannot
        // call each other forever.
        if (buttonDown)
            return ReleaseButton();
        RandomPoint();
        FeedMouse(MainWindow, QEvent::MouseMove, mouseX, mouseY, Qt::NoButton, Qt::NoButton);
        buttonDown = true;
        FeedMouse(MainWindow, QEvent::MouseButtonPress, mouseX, mouseY, Qt::LeftButton, Qt::LeftButton);
        Log("button-down " + std::to_string(mouseX) + "," + std::to_string(mouseY));
    }

    void ReleaseButton()
    {
        if (!buttonDown)
            return PressButton();
        // Half the releases end a drag at a new point; the others come where the pointer already
        // is.
        if (Chance(50)) {
            RandomPoint();
            FeedMouse(MainWindow, QEvent::MouseMove, mouseX, mouseY, Qt::NoButton, Qt::LeftButton);
        }
        buttonDown = false;
        FeedMouse(MainWindow, QEvent::MouseButtonRelease, mouseX, mouseY, Qt::LeftButton, Qt::NoButton);
        Log("button-up " + std::to_string(mouseX) + "," + std::to_string(mouseY));
    }

    // As the input callback posts them: status in wParam, data bytes in lParam.
    void MidiInput()
    {
        int status, note, velocity = Pick(128);
        if (!midiDown.empty() && Chance(60)) {
            auto it = midiDown.begin();
            std::advance(it, Pick((int)midiDown.size()));
            note = *it;
            midiDown.erase(it);
            // A note ends in one of the two ways MIDI allows: a note-off, here on any of the 16
            // channels, or a note-on with velocity 0 on channel 1. Both count as released in
            // midiDown, so the all-up check expects the program to honour both.
            status = Chance(50) ? 0x80 | Pick(16) : 0x90;
            velocity = status == 0x90 ? 0 : velocity;
        } else if (Chance(85)) {
            note = Chance(90) ? 36 + Pick(60) : Pick(128);
            status = 0x90;
            // Starts at 1, because a note-on with velocity 0 would be a release while midiDown
            // recorded the note as held.
            velocity = 1 + Pick(127);
            midiDown.insert(note);
        } else {
            // Other channels and other messages are ignored.
            static const int others[] = {0x91, 0x9F, 0xB0, 0xC0, 0xE0, 0xA0};
            status = others[Pick(6)];
            note = Pick(128);
        }
        // The shift binds tighter than the or: note 60 with velocity 100 gives 0x3C | 0x6400 =
        // 0x643C.
        PostMessageA(MainWindow, WM_USER, status, note | velocity << 8);
        Log("midi " + std::to_string(status) + " " + std::to_string(note) + " " + std::to_string(velocity));
    }

    void MenuCommand()
    {
        static const int ids[] = {1536, 1792, 2304, 2049, 2050, 1536, 1792, 2304, 2816, 1280, 1284};
        // Ids listed twice are drawn twice as often: 1536 comes up 2 times in 11, 2816 once.
        int id = ids[Pick(sizeof ids / sizeof ids[0])];
        SendMessageA(MainWindow, WM_COMMAND, id, 0);
        Log("command " + std::to_string(id));
    }

    // Lists only the buttons of panels now shown. It is built afresh for each click, since a
    // command may have shown or hidden a panel since the last one.
    std::vector<HWND> PanelButtons() const
    {
        std::vector<HWND> buttons;
        if (KeysShown) {
            buttons.insert(buttons.end(), KeyButtons, KeyButtons + 12);
            buttons.push_back(ShowScaleButton);
        }
        if (ChordsShown) {
            buttons.insert(buttons.end(), ChordButtons, ChordButtons + 9);
            buttons.insert(buttons.end(), InversionButtons, InversionButtons + 4);
        }
        return buttons;
    }

    // A real click on a panel button, now and then a double-click.
    void PushPanelButton_()
    {
        std::vector<HWND> buttons = PanelButtons();
        if (buttons.empty())
            return MenuCommand();
        HWND b = buttons[Pick((int)buttons.size())];
        QWidget *w = ClientWidgetOf(b);
        if (!w)
            return;
        // Stays 5 pixels inside the edges: a width of 80 gives x from 5 to 74. The max keeps
        // Pick's range from being empty on a tiny button.
        int x = 5 + Pick(std::max(1, w->width() - 10)), y = 5 + Pick(std::max(1, w->height() - 10));
        bool twice = Chance(10);
        FeedMouse(b, QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
        PumpMessages();
        FeedMouse(b, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
        // The first click may have destroyed the button, so its handle is tested before the second
        // one.
        if (twice && IsWindow(b)) {
            PumpMessages();
            FeedMouse(b, QEvent::MouseButtonDblClick, x, y, Qt::LeftButton, Qt::LeftButton);
            PumpMessages();
            FeedMouse(b, QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
        }
        Log(std::string(twice ? "button-double-click " : "button-click ") + std::to_string((uintptr_t)b));
    }

    void ResizeWindow()
    {
        static const int widths[] = {800, 1024, 1280};
        static const int heights[] = {400, 471, 600, 722, 900, 1000};
        int w = widths[Pick(3)], h = heights[Pick(6)];
        if (Chance(5))
            w = h = 0; // minimised
        SendMessageA(MainWindow, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w, h));
        // Marks the whole window for repainting, which the pumping in Step can then do before
        // Check reads pixels.
        InvalidateRect(MainWindow, NULL, TRUE);
        Log("resize " + std::to_string(w) + "x" + std::to_string(h));
    }

    void SwitchActivation()
    {
        // Only the window's state changes. Keys, button and MIDI notes stay held in the model, as
        // the user's fingers do, and are released by later events.
        active = !active;
        SendMessageA(MainWindow, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
        Log(active ? "activate" : "deactivate");
    }

    void LoseCapture()
    {
        // buttonDown stays set: the user still holds the button, and its release arrives later as
        // usual.
        SendMessageA(MainWindow, WM_CAPTURECHANGED, 0, 0);
        Log("capture-lost");
    }

    // ---- checks
    void Report(const std::string &rule, const std::string &detail)
    {
        // The count before the increment decides: 0, 1 and 2 store the details, and from the
        // fourth report on a rule is only counted.
        if (result.counts[rule]++ >= 3)
            return;
        std::ostringstream r;
        for (const std::string &e : recent)
            r << "  " << e << "\n";
        result.violations.push_back({current, rule, detail, r.str()});
    }

    void FollowSound()
    {
        // For 0x643C90 the status is 0x90, the note 60 and the velocity 100, so sounding[60]
        // becomes true. Channels share one table, and All Notes Off (controller 0x7B) on any of
        // them clears it all.
        for (DWORD m : RecordedMidiMessages(-1)) {
            if (trace)
                fprintf(stderr, "    sent %06X\n", (unsigned)m);
            int status = m & 0xFF, data1 = (m >> 8) & 0x7F, data2 = (m >> 16) & 0x7F;
            if ((status & 0xF0) == 0x90)
                sounding[data1] = data2 != 0;
            else if ((status & 0xF0) == 0x80)
                sounding[data1] = false;
            else if ((status & 0xF0) == 0xB0 && data1 == 0x7B)
                std::fill(sounding, sounding + 128, false);
        }
        // Each message must be applied only once; replaying old ones at the next check would bring
        // ended notes back.
        ClearRecordedMidi();
    }

    // Looks at one pixel inside the key, so note must be one that has a key on screen. Black keys
    // (shape 0) start a third of a white key left of their column and are read 50 pixels down,
    // white keys at 130.
    static bool DrawnPressed(int note)
    {
        int key = NoteToKey(note);
        int x = KeyboardLeft + KeyColumn(key) * WhiteKeyWidth;
        if (KeyShape(key) == 0)
            return SurfacePixel(MainWindow, x - WhiteKeyWidth / 3 + BlackKeyWidth / 2, KeyboardTop + 50) == 0xFF0000;
        return SurfacePixel(MainWindow, x + WhiteKeyWidth / 2, KeyboardTop + 130) == 0xFF0000;
    }

    static std::vector<int> Checked(const HWND *buttons, int count)
    {
        std::vector<int> checked;
        for (int i = 0; i < count; i++)
            if (SendMessageA(buttons[i], BM_GETCHECK, 0, 0) == BST_CHECKED)
                checked.push_back(i);
        return checked;
    }

    static std::string Text(const std::vector<int> &v)
    {
        std::string s;
        for (int n : v)
            s += (s.empty() ? "" : " ") + std::to_string(n);
        return "{" + s + "}";
    }

    void Check()
    {
        // Must come first: the rules below read sounding, which has to include what this event
        // sent.
        FollowSound();
        // 0 is an empty slot. The range test stands before KeyNote, so that KeyNote is not asked
        // about an id outside 1 to 78.
        for (int id : HeldKeys)
            if (id != 0 && (id < 1 || id > 78 || KeyNote(id) < 36 || KeyNote(id) > 95))
                Report("held-keys-valid", "HeldKeys holds " + std::to_string(id));

        // Outside the scale display a key drawn pressed sounds. Minimised, nothing is drawn.
        if (!ScaleShown && WhiteKeyWidth > 0) {
            std::vector<int> silent;
            // Checked one way only: a note that sounds without being drawn is no violation here.
            for (int n = 36; n <= 95; n++)
                if (DrawnPressed(n)) {
                    result.keysSeenPressed++;
                    if (!sounding[n])
                        silent.push_back(n);
                }
            if (!silent.empty())
                Report("drawn-pressed-sounds", "drawn pressed but silent: " + Text(silent));
        }

        // Covers all 128 notes, not just those with a key, since MIDI input can bring any of them.
        if (keysDown.empty() && !buttonDown && midiDown.empty()) {
            result.allUpChecks++;
            std::vector<int> stuck;
            for (int n = 0; n < 128; n++)
                if (sounding[n])
                    stuck.push_back(n);
            if (!stuck.empty())
                Report("nothing-sounds-when-all-up", "still sounding: " + Text(stuck));
        }

        CheckPanels();
    }

    void CheckPanels()
    {
        if (ChordsShown) {
            // Comparing with a list of one catches a wrong mark, a missing one and several at
            // once.
            if (Checked(ChordButtons, 9) != std::vector<int>{ChordType})
                Report("chord-marks", "checked " + Text(Checked(ChordButtons, 9)) + ", ChordType " +
                                          std::to_string(ChordType));
            if (Checked(InversionButtons, 4) != std::vector<int>{Inversion})
                Report("chord-marks", "inversions checked " + Text(Checked(InversionButtons, 4)) +
                                          ", Inversion " + std::to_string(Inversion));
        } else if (ChordButtons[0] != NULL) {
            Report("chord-marks", "hidden panel with buttons");
        }
        if (KeysShown) {
            if (Checked(KeyButtons, 12) != std::vector<int>{SelectedKey})
                Report("key-marks", "checked " + Text(Checked(KeyButtons, 12)) + ", SelectedKey " +
                                        std::to_string(SelectedKey));
            bool scaleChecked = SendMessageA(ShowScaleButton, BM_GETCHECK, 0, 0) == BST_CHECKED;
            if (scaleChecked != (ScaleShown == 1))
                Report("key-marks", "Show Scale check differs from ScaleShown");
            // Key 6 is F sharp or G flat, so the first letter of its name shows whether the names
            // follow Accidental. This is not looked at while a test is active.
            if (!TestActive && KeyNames[6][0] != (Accidental == 1 ? 'F' : 'G'))
                Report("key-marks", std::string("key 6 reads ") + KeyNames[6]);
        } else if (KeyButtons[0] != NULL || ScaleShown) {
            Report("key-marks", "hidden panel with buttons or a scale display");
        }
        if (Accidental != 1 && Accidental != 2)
            Report("accidental", "Accidental " + std::to_string(Accidental));
        if (TestActive && (TestNote < 36 || TestNote > 84))
            Report("test-note", "TestNote " + std::to_string(TestNote));
        // Every destroyed button's widget goes; the shown panels have 13 each.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Counted after the deferred deletes above, or widgets already given up would still be
        // found. The flags add as numbers: one panel gives 13, both 26, none 0.
        int widgets = (int)ClientWidgetOf(MainWindow)->findChildren<QRadioButton *>().size();
        if (widgets != 13 * (KeysShown + ChordsShown))
            Report("no-stale-buttons", std::to_string(widgets) + " button widgets");
    }
};

// Gives the stored violations with their recent events first, then the full count of each rule,
// which can exceed the three described.
inline std::string Describe(const Result &r)
{
    std::ostringstream out;
    for (const Violation &v : r.violations)
        out << "event " << v.event << ": " << v.rule << ": " << v.detail << "\n" << v.recent;
    for (const auto &c : r.counts)
        out << c.first << ": " << c.second << " events\n";
    out << "events by kind:";
    for (const auto &k : r.kinds)
        out << " " << k.first << " " << k.second;
    out << "\nkeys seen drawn pressed " << r.keysSeenPressed << ", checks with everything up " << r.allUpChecks
        << "\n";
    return out.str();
}

} // namespace session

#endif
