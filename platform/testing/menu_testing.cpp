/*
 * Reads the menu bar of a window's QMainWindow and drives it through Qt, so a test sees the
 * entries and states that Qt itself holds. Listing and clicking both start from BarOf and walk the
 * tree of QActions, going down where an entry has a QMenu. Pop-ups and focus are looked up through
 * QApplication, so those parts act on the whole program and not on one window.
 */
#include "testing/menu_testing.h"
#include "testing/window_testing.h"
#include "user32/menu_private.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

// Copies an action and, by calling itself, the entries below it. A pop-up entry keeps id 0, since
// only a plain item's data is read as its command id.
static ShownMenuItem Shown(QAction *action)
{
    ShownMenuItem item;
    item.text = action->text().toStdString();
    item.checked = action->isCheckable() && action->isChecked();
    if (QMenu *menu = action->menu()) {
        item.popup = true;
        for (QAction *each : menu->actions())
            item.items.push_back(Shown(each));
    } else {
        item.id = action->data().toUInt();
    }
    return item;
}

static QMenuBar *BarOf(HWND hwnd)
{
    // menuWidget() gives null when no bar was set, where menuBar() would create an empty one and
    // so change the window under test.
    auto *frame = qobject_cast<QMainWindow *>(FrameWidgetOf(hwnd));
    return frame ? qobject_cast<QMenuBar *>(frame->menuWidget()) : nullptr;
}

std::vector<ShownMenuItem> ShownMenuBar(HWND hwnd)
{
    std::vector<ShownMenuItem> items;
    if (QMenuBar *bar = BarOf(hwnd))
        for (QAction *action : bar->actions())
            items.push_back(Shown(action));
    return items;
}

// Searches depth first, so the first visible match in menu order wins when an id occurs twice.
static QAction *FindCommand(const QList<QAction *> &actions, UINT id)
{
    for (QAction *action : actions) {
        if (QMenu *menu = action->menu()) {
            if (QAction *found = FindCommand(menu->actions(), id))
                return found;
        } else if (action->data().toUInt() == id && action->isVisible()) {
            return action;
        }
    }
    return nullptr;
}

bool ClickMenuItem(HWND hwnd, UINT id)
{
    QMenuBar *bar = BarOf(hwnd);
    QAction *action = bar ? FindCommand(bar->actions(), id) : nullptr;
    if (!action || !action->isEnabled())
        return false;
    action->trigger();
    return true;
}

MenuKeyboardState MenuKeyboard(HWND hwnd)
{
    MenuKeyboardState state;
    QMenuBar *bar = BarOf(hwnd);
    if (!bar)
        return state;
    auto *widget = dynamic_cast<MenuBarWidget *>(bar);
    state.barHasKeyboard = widget ? widget->InKeyboardMode() : bar->hasFocus();
    if (QAction *active = widget ? widget->KeyboardItem() : bar->activeAction())
        state.highlighted = active->text().toStdString();
    // The active pop-up is the program's, whichever window it belongs to.
    if (auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        state.openPopup = popup->menuAction()->text().toStdString();
        if (QAction *item = popup->activeAction())
            state.popupItem = item->text().toStdString();
    }
    return state;
}

void CloseMenuPopups()
{
    while (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

void PressFocusedKey(int key, const char *text)
{
    QWidget *target = QApplication::activePopupWidget();
    if (!target)
        target = QApplication::focusWidget();
    if (!target)
        return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString::fromLatin1(text));
    // The press may have opened or closed a pop-up or moved the focus, so the receiver is looked
    // up again.
    if (QWidget *now = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget())
        QApplication::sendEvent(now, &release);
}
