// The menu bar widget of a window and its keyboard: F10 or Alt alone reach the
// bar, Alt+letter opens a pop-up or carries out a command on the bar, Esc
// leaves it. Keys reach the program first as WM_SYSKEYDOWN and WM_SYSKEYUP;
// DefWindowProcA's WM_SYSCOMMAND (SC_KEYMENU) brings them here, so a program
// that handles those keys itself keeps them, as on Windows. Qt's own handling
// of Alt and mnemonics on the bar is therefore kept out.
#include "user32/menu_private.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStyleOptionMenuItem>
#include <QTimer>

#include <cctype>

MenuBarWidget::MenuBarWidget(HMENU m, QWidget *parent) : QMenuBar(parent), menu(m)
{
    // The program's window keeps the keyboard until the bar is reached.
    setFocusPolicy(Qt::NoFocus);
}

MenuBarWidget *MenuBarOfWindow(Window *w)
{
    return w && w->frame ? dynamic_cast<MenuBarWidget *>(w->frame->menuWidget()) : nullptr;
}

bool MenuBarWidget::eventFilter(QObject *object, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return false; // Qt's Alt navigation: the layer's own takes its place
    default:
        return QMenuBar::eventFilter(object, event);
    }
}

static int MnemonicOf(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return text[i + 1].toLower().unicode();
        ++i;
    }
    return 0;
}

void MenuBarWidget::Choose(QAction *action)
{
    if (action->menu()) {
        OpenFromKeyboard(action);
        return;
    }
    LeaveKeyboardMode();
    action->trigger();
}

// A pop-up opened from the keyboard comes with its first item highlighted,
// so that Return chooses it and Down moves to the second, as on Windows.
void MenuBarWidget::OpenFromKeyboard(QAction *action)
{
    Highlight(action);
    setActiveAction(action); // opens the pop-up; its own keys take over
    QMenu *popup = action->menu();
    if (!popup || !popup->isVisible())
        return;
    for (QAction *item : popup->actions())
        if (item->isVisible() && item->isEnabled() && !item->isSeparator()) {
            popup->setActiveAction(item);
            break;
        }
}

// Closes any open pop-up and leaves Qt's bar with no current item and not
// "sticky". setActiveAction(nullptr) would leave it sticky: hovering would
// then open pop-ups and a click on an item close its pop-up again at once.
// Qt's own Esc on the bar is the public way to its plain state.
void MenuBarWidget::CloseAll()
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QMenuBar::keyPressEvent(&escape);
}

// The bar item the keyboard is on, shown highlighted while no pop-up is open.
void MenuBarWidget::Highlight(QAction *action)
{
    highlighted = action;
    onSystemMenu = false;
    update();
}

QAction *MenuBarWidget::Current() const
{
    if (onSystemMenu)
        return nullptr;
    return highlighted ? highlighted.data() : activeAction();
}

void MenuBarWidget::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenuBar::initStyleOption(option, action);
    if (keyboardMode && action == Current() && !OpenMenuPopup())
        option->state |= QStyle::State_Selected | QStyle::State_Sunken;
}

bool MenuBarWidget::ChooseByMnemonic(int key)
{
    for (QAction *action : actions())
        if (action->isVisible() && action->isEnabled() && MnemonicOf(action->text()) == key) {
            Choose(action);
            return true;
        }
    return false;
}

// The bar's keyboard mode is its own state, not Qt's focus: a window that is
// not (yet) the active one still has a focus widget that keys go to.
void MenuBarWidget::TakeKeyboard()
{
    if (!keyboardMode)
        focusBefore = window()->focusWidget();
    keyboardMode = true;
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::MenuBarFocusReason);
}

void MenuBarWidget::EnterKeyboardMode(int key)
{
    if (actions().isEmpty())
        return;
    if (keyboardMode && !key) { // F10 or Alt again leaves the bar
        LeaveKeyboardMode();
        return;
    }
    TakeKeyboard();
    if (key) {
        if (!ChooseByMnemonic(std::tolower(key)))
            LeaveKeyboardMode();
        return;
    }
    // The first item is highlighted, a pop-up unopened.
    Highlight(actions().first());
}

void MenuBarWidget::LeaveKeyboardMode()
{
    bool focused = keyboardMode || window()->focusWidget() == this;
    keyboardMode = false;
    highlighted = nullptr;
    onSystemMenu = false;
    CloseAll();
    setFocusPolicy(Qt::NoFocus);
    if (focused) {
        if (Window *w = WindowOfWidget(window()))
            MenuLoopEnded(w);
        if (focusBefore && focusBefore != this)
            focusBefore->setFocus(Qt::MenuBarFocusReason);
        else
            clearFocus();
    }
    focusBefore = nullptr;
}

void MenuBarWidget::keyPressEvent(QKeyEvent *event)
{
    QList<QAction *> all = actions();
    QAction *current = Current();
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Alt: // Alt or F10 again leaves on its press; the window gets the release
    case Qt::Key_F10:
        LeaveKeyboardMode();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!all.isEmpty()) {
            // A window with a system menu has it in the cycle too, between the
            // last item and the first, as on Windows. It opens nothing here:
            // the window manager's menu is not the program's to open.
            Window *w = WindowOfWidget(window());
            bool systemMenu = w && (w->style & WS_SYSMENU);
            int stops = (int)all.size() + (systemMenu ? 1 : 0); // the system menu's is the last
            int index = onSystemMenu ? stops - 1 : current ? (int)all.indexOf(current) : 0;
            int step = event->key() == Qt::Key_Left ? -1 : 1;
            int next = (index + step + stops) % stops;
            MoveAlongBar(next < all.size() ? all[next] : nullptr);
        }
        return;
    case Qt::Key_Down:
    case Qt::Key_Up:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (current)
            Choose(current);
        return;
    default:
        break;
    }
    QString text = event->text();
    if (text.size() == 1 && text[0].isLetterOrNumber())
        ChooseByMnemonic(text[0].toLower().unicode());
}

// Left and Right: from an open pop-up (its menu sends them here) to the
// neighbour's pop-up, opened; else only the highlight moves.
void MenuBarWidget::MoveAlongBar(QAction *next)
{
    QWidget *open = OpenMenuPopup();
    TakeKeyboard();
    if (!next) {
        if (open)
            CloseAll();
        Highlight(nullptr);
        onSystemMenu = true;
        return;
    }
    if (open && next->menu()) {
        OpenFromKeyboard(next);
        return;
    }
    if (open)
        CloseAll(); // the bar stays in its keyboard mode
    Highlight(next);
}

// Qt's Esc in a pop-up opened with the mouse hands the keyboard to the bar,
// as Windows keeps its menu loop on the bar: that is the keyboard mode too.
void MenuBarWidget::focusInEvent(QFocusEvent *event)
{
    QMenuBar::focusInEvent(event);
    if (event->reason() != Qt::MenuBarFocusReason || keyboardMode)
        return;
    keyboardMode = true;
    focusBefore = nullptr;
    setFocusPolicy(Qt::StrongFocus);
    Highlight(activeAction());
}

void MenuBarWidget::focusOutEvent(QFocusEvent *event)
{
    QMenuBar::focusOutEvent(event);
    // An open pop-up keeps the bar's mode; anything else ends it, and with it
    // the menu loop. A pop-up that closes may take the window's activation
    // away for a moment: only an activation that stays away counts.
    if (OpenMenuPopup() || event->reason() == Qt::PopupFocusReason)
        return;
    if (event->reason() == Qt::ActiveWindowFocusReason) {
        QTimer::singleShot(0, this, [this] {
            if (!window()->isActiveWindow())
                DropKeyboardMode();
        });
        return;
    }
    DropKeyboardMode();
}

void MenuBarWidget::DropKeyboardMode()
{
    if (OpenMenuPopup())
        return;
    setFocusPolicy(Qt::NoFocus);
    highlighted = nullptr;
    onSystemMenu = false;
    if (keyboardMode) {
        keyboardMode = false;
        focusBefore = nullptr;
        if (Window *w = WindowOfWidget(window()))
            MenuLoopEnded(w);
    }
}

static void OpenBarFromKeyboard(Window *w, int key)
{
    if (MenuBarWidget *bar = MenuBarOfWindow(w))
        bar->EnterKeyboardMode(key);
}

void InstallMenuKeyboardHook()
{
    OpenMenuBarFromKeyboard = OpenBarFromKeyboard;
}
