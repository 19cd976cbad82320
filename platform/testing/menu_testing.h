// What tests use to see and drive a window's menu bar as the user does: the
// entries Qt shows, with their check marks, and choosing one.
#ifndef VELORIN_TESTING_MENU_TESTING_H
#define VELORIN_TESTING_MENU_TESTING_H

#include <windows.h>

#include <string>
#include <vector>

struct ShownMenuItem {
    std::string text;  // as Qt shows it, "&" mnemonics included
    UINT id = 0;       // command id; 0 for a pop-up entry
    bool checked = false;
    std::vector<ShownMenuItem> items; // a pop-up's entries
    bool popup = false;
};

// The bar's entries in order; empty when the window has no menu bar.
std::vector<ShownMenuItem> ShownMenuBar(HWND hwnd);
// Clicks the visible item with this command id (on the bar or in a pop-up);
// false when the bar shows no such item.
bool ClickMenuItem(HWND hwnd, UINT id);

struct MenuKeyboardState {
    bool barHasKeyboard = false; // F10, Alt or a mnemonic reached the bar
    std::string highlighted;     // the bar entry shown active, if any
    std::string openPopup;       // the entry whose pop-up is open, if any
    std::string popupItem;       // the item highlighted in that pop-up, if any
};
MenuKeyboardState MenuKeyboard(HWND hwnd);
void CloseMenuPopups(); // as a click elsewhere would
// A key press and release where the keyboard is: an open pop-up, else the
// focus widget (the bar once it has the keyboard). text: what the key types.
void PressFocusedKey(int key, const char *text = "");

#endif
