// Menus as user32 keeps them: a tree of items that mirrors itself into Qt's
// menu bar, pop-up menus and actions. Shared by menu.cpp (the exported calls)
// and menubar.cpp (the bar widget and its keyboard handling).
#ifndef VELORIN_USER32_MENU_PRIVATE_H
#define VELORIN_USER32_MENU_PRIVATE_H

#include "user32/user32_private.h"

#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <string>
#include <vector>

struct MenuItem {
    UINT id = 0;       // command id; unused for a pop-up entry
    std::string text;  // as the program gave it, "&" mnemonics included
    HMENU popup = nullptr;
    bool checked = false;
    QPointer<QAction> action; // the item in Qt; for a pop-up, its menu's own action
};

struct HMENU__ {
    bool isBar = false;
    std::vector<MenuItem> items;
    QPointer<QMenu> popupMenu; // pop-ups only: shown under their entry
    HMENU parent = nullptr;    // the menu that holds this pop-up
    HWND window = nullptr;     // bars only: the window SetMenu attached it to
};

HMENU LiveMenu(HMENU menu); // null for a handle that is no menu
HWND WindowOfMenu(HMENU menu); // the window whose bar holds this menu, or null
QAction *NewItemAction(HMENU menu, MenuItem &item); // makes the item's action, wired to post WM_COMMAND

// The bar widget of a window (menubar.cpp).
class MenuBarWidget : public QMenuBar {
public:
    MenuBarWidget(HMENU menu, QWidget *parent);
    HMENU menu;
    void EnterKeyboardMode(int key); // key 0: F10 or Alt alone; else a mnemonic letter
    void LeaveKeyboardMode();        // the program's window has the keyboard again
    bool InKeyboardMode() const { return keyboardMode; }
    QAction *KeyboardItem() const { return Current(); } // the bar item the keyboard is on

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool ChooseByMnemonic(int key);
    void Choose(QAction *action);
    void OpenFromKeyboard(QAction *action);
    void MoveAlongBar(QAction *next); // null: the system menu's stop
    void Highlight(QAction *action);
    QAction *Current() const; // the item the keyboard is on
    void TakeKeyboard();
    void CloseAll();
    void DropKeyboardMode(); // the keyboard went elsewhere
    QPointer<QWidget> focusBefore;
    QPointer<QAction> highlighted; // keyboard mode without an open pop-up
    bool keyboardMode = false;     // F10, Alt or a mnemonic reached the bar, until it is left
    bool onSystemMenu = false;     // the keyboard is on the window's system menu, between last and first
};

MenuBarWidget *MenuBarOfWindow(Window *w); // null without a menu bar
void InstallMenuKeyboardHook();

#endif
