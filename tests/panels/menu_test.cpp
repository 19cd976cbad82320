// The panels' menu items: toggled labels and the Accidental check marks, as
// the menu bar shows them, with the commands chosen from the bar itself.
#include "panel_fixture.h"

#include "testing/menu_testing.h"

using namespace panel_test;

namespace {

const ShownMenuItem *Find(const std::vector<ShownMenuItem> &items, UINT id)
{
    for (const ShownMenuItem &item : items) {
        if (!item.popup && item.id == id)
            return &item;
        if (const ShownMenuItem *inner = Find(item.items, id))
            return inner;
    }
    return nullptr;
}

class PanelMenuTest : public PanelTest {
protected:
    std::string Text(UINT id)
    {
        std::vector<ShownMenuItem> bar = ShownMenuBar(MainWindow);
        const ShownMenuItem *item = Find(bar, id);
        return item ? item->text : "<none>";
    }
    // "#" or "b": the checked Accidental item(s).
    std::string CheckedAccidental()
    {
        std::vector<ShownMenuItem> bar = ShownMenuBar(MainWindow);
        std::string checked;
        for (UINT id : {2049u, 2050u}) {
            const ShownMenuItem *item = Find(bar, id);
            if (item && item->checked)
                checked += id == 2049 ? "#" : "b";
        }
        return checked;
    }
    void Choose(UINT id)
    {
        ASSERT_TRUE(ClickMenuItem(MainWindow, id)) << id;
        PumpMessages();
    }
};

} // namespace

TEST_F(PanelMenuTest, LabelsFollowThePanelsAndTheTest)
{
    struct Step {
        UINT id;
        const char *shown, *hidden;
    };
    for (Step s : {Step{1536, "Hide &Keys", "Show &Keys"}, Step{1792, "Hide &Chords", "Play a &Chord"},
                   Step{2304, "&Stop Note Reading", "&Note Reading Test"}}) {
        EXPECT_EQ(Text(s.id), s.hidden);
        Choose(s.id);
        EXPECT_EQ(Text(s.id), s.shown);
        Choose(s.id);
        EXPECT_EQ(Text(s.id), s.hidden);
    }
}

TEST_F(PanelMenuTest, AccidentalCheckMarkFollowsKeysAndTheTest)
{
    EXPECT_EQ(CheckedAccidental(), "#");
    Choose(1536);
    Push(KeyButtons[10]); // "Bb"
    EXPECT_EQ(CheckedAccidental(), "b");
    Push(KeyButtons[3]); // "A "
    EXPECT_EQ(CheckedAccidental(), "#");
    Choose(2050);
    EXPECT_EQ(CheckedAccidental(), "b");
    EXPECT_EQ(Label(KeyButtons[6]), "Gb");
    // The test moves the accidental with its notes; the mark comes back to the
    // choice made before it, and never stands on both items.
    Choose(2304);
    for (int i = 0; i < 5; i++)
        ClickKey(TestNote);
    Choose(2049); // chosen during the test
    EXPECT_EQ(CheckedAccidental(), "#");
    Choose(2304);
    EXPECT_EQ(Accidental, 2);
    EXPECT_EQ(CheckedAccidental(), "b");
}
