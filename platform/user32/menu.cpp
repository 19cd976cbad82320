// Menus: CreateMenu, CreatePopupMenu, AppendMenuA, ModifyMenuA, CheckMenuItem,
// SetMenu, GetMenu and DrawMenuBar on Qt's menu bar, pop-up menus and actions.
// Choosing an item posts WM_COMMAND with its id to the window of the bar.
#include "user32/menu_private.h"

#include <QApplication>
#include <QLayout>
#include <QTimer>

#include <set>

// Menus live as long as the process, as windows do here: a stale handle is
// looked up, never followed.
static std::set<HMENU> &Menus()
{
    static auto *menus = new std::set<HMENU>;
    return *menus;
}

HMENU LiveMenu(HMENU menu)
{
    return menu && Menus().count(menu) ? menu : nullptr;
}

HWND WindowOfMenu(HMENU menu)
{
    while (menu && menu->parent)
        menu = menu->parent;
    return menu ? menu->window : nullptr;
}

static QString QtText(const std::string &text)
{
    // "&" marks the mnemonic and "&&" a plain "&" in both; an accelerator
    // text after a tab is not shown by this layer.
    std::string shown = text.substr(0, text.find('\t'));
    return QString::fromLocal8Bit(shown.c_str());
}

// Windows never toggles a check mark by itself: the program moves it.
static void ShowCheck(const MenuItem &item)
{
    if (!item.action || item.popup)
        return;
    item.action->setCheckable(item.checked);
    item.action->setChecked(item.checked);
}

QAction *NewItemAction(HMENU menu, MenuItem &item)
{
    if (item.popup) {
        QAction *a = item.popup->popupMenu->menuAction();
        a->setText(QtText(item.text));
        return a;
    }
    QAction *a = new QAction(QtText(item.text), menu->popupMenu ? (QObject *)menu->popupMenu : qApp);
    a->setData(item.id);
    QObject::connect(a, &QAction::triggered, [menu, a] {
        for (MenuItem &each : menu->items)
            if (each.action == a) {
                ShowCheck(each);
                HWND hwnd = WindowOfMenu(menu);
                if (MenuBarWidget *bar = MenuBarOfWindow(LookupWindow(hwnd)))
                    bar->LeaveKeyboardMode();
                // A choice ends the menu loop, also a click on a command on the bar.
                if (Window *w = LookupWindow(hwnd))
                    MenuLoopEnded(w);
                // After the end of the menu loop (WM_CAPTURECHANGED), which
                // is told once Qt is done with the event that chose the item.
                UINT id = each.id;
                if (hwnd)
                    QTimer::singleShot(0, qApp, [hwnd, id] { PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(id, 0), 0); });
                return;
            }
    });
    return a;
}

static HMENU NewMenu(bool isBar)
{
    if (!qApp)
        return nullptr;
    EnsureWindowing();
    HMENU menu = new HMENU__;
    menu->isBar = isBar;
    if (!isBar)
        menu->popupMenu = new QMenu;
    Menus().insert(menu);
    return menu;
}

extern "C" HMENU WINAPI CreateMenu(void)
{
    return NewMenu(true);
}

extern "C" HMENU WINAPI CreatePopupMenu(void)
{
    return NewMenu(false);
}

// The Qt widget that shows a menu's items: its pop-up menu, or the bar of
// the window it is attached to (none before SetMenu).
static QWidget *ShownIn(HMENU menu)
{
    if (!menu->isBar)
        return menu->popupMenu;
    Window *w = LookupWindow(menu->window);
    return w ? MenuBarOfWindow(w) : nullptr;
}

// MF_STRING items and MF_POPUP entries (uIDNewItem is then the pop-up's
// handle). A pop-up can be held by one menu only.
extern "C" BOOL WINAPI AppendMenuA(HMENU hMenu, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    HMENU menu = LiveMenu(hMenu);
    if (!menu || !lpNewItem)
        return FALSE;
    MenuItem item;
    item.text = lpNewItem;
    item.checked = uFlags & MF_CHECKED;
    if (uFlags & MF_POPUP) {
        HMENU popup = LiveMenu((HMENU)uIDNewItem);
        if (!popup || popup->isBar || popup->parent || popup == menu)
            return FALSE;
        popup->parent = menu;
        item.popup = popup;
    } else {
        item.id = (UINT)uIDNewItem;
    }
    item.action = NewItemAction(menu, item);
    ShowCheck(item);
    if (QWidget *shown = ShownIn(menu))
        shown->addAction(item.action);
    menu->items.push_back(item);
    return TRUE;
}

// The item a call names: by position in this menu, or by command id anywhere
// below it (pop-ups searched in order, as Windows does).
static MenuItem *FindItem(HMENU menu, UINT position, UINT flags)
{
    if (flags & MF_BYPOSITION)
        return position < menu->items.size() ? &menu->items[position] : nullptr;
    for (MenuItem &item : menu->items) {
        if (item.popup) {
            if (MenuItem *found = FindItem(item.popup, position, MF_BYCOMMAND))
                return found;
        } else if (item.id == position) {
            return &item;
        }
    }
    return nullptr;
}

// Returns the previous state (MF_CHECKED or MF_UNCHECKED), or -1 when the
// menu has no such item; the item is then left alone.
extern "C" DWORD WINAPI CheckMenuItem(HMENU hMenu, UINT uIDCheckItem, UINT uCheck)
{
    HMENU menu = LiveMenu(hMenu);
    MenuItem *item = menu ? FindItem(menu, uIDCheckItem, uCheck) : nullptr;
    if (!item)
        return (DWORD)-1;
    DWORD previous = item->checked ? MF_CHECKED : MF_UNCHECKED;
    item->checked = uCheck & MF_CHECKED;
    ShowCheck(*item);
    return previous;
}

// Replaces a string item's text and id in place. Turning an item into a
// pop-up or a pop-up into an item is not offered here (FALSE).
extern "C" BOOL WINAPI ModifyMenuA(HMENU hMnu, UINT uPosition, UINT uFlags, UINT_PTR uIDNewItem, LPCSTR lpNewItem)
{
    HMENU menu = LiveMenu(hMnu);
    MenuItem *item = menu ? FindItem(menu, uPosition, uFlags) : nullptr;
    if (!item || item->popup || (uFlags & MF_POPUP) || !lpNewItem)
        return FALSE;
    item->id = (UINT)uIDNewItem;
    item->text = lpNewItem;
    item->checked = uFlags & MF_CHECKED;
    if (item->action) {
        item->action->setText(QtText(item->text));
        item->action->setData(item->id);
    }
    ShowCheck(*item);
    return TRUE;
}

extern "C" HMENU WINAPI GetMenu(HWND hWnd)
{
    Window *w = LookupWindow(hWnd);
    MenuBarWidget *bar = w ? MenuBarOfWindow(w) : nullptr;
    return bar ? bar->menu : nullptr;
}

// Attaches a bar to a top-level window (null removes it). The client area is
// what the bar leaves, and the window is told its new size.
extern "C" BOOL WINAPI SetMenu(HWND hWnd, HMENU hMenu)
{
    Window *w = LookupWindow(hWnd);
    HMENU menu = LiveMenu(hMenu);
    if (!w || !w->frame || (w->style & WS_CHILD) || (hMenu && (!menu || !menu->isBar)))
        return FALSE;
    if (menu && menu->window && menu->window != hWnd)
        return FALSE; // one bar, one window
    if (HMENU old = GetMenu(hWnd))
        old->window = nullptr;
    if (menu) {
        menu->window = hWnd;
        auto *bar = new MenuBarWidget(menu, w->frame);
        for (MenuItem &item : menu->items)
            bar->addAction(item.action);
        w->frame->setMenuBar(bar);
    } else if (w->frame->menuWidget()) {
        w->frame->setMenuWidget(nullptr);
    }
    InstallMenuKeyboardHook();
    if (w->frame->layout())
        w->frame->layout()->activate();
    if (!w->creating)
        SyncWindowSize(w);
    return TRUE;
}

// Qt draws the bar as soon as an item changes; this only asks for a repaint.
extern "C" BOOL WINAPI DrawMenuBar(HWND hWnd)
{
    Window *w = LookupWindow(hWnd);
    MenuBarWidget *bar = w ? MenuBarOfWindow(w) : nullptr;
    if (!bar)
        return FALSE;
    bar->update();
    return TRUE;
}
