// The menu bar widget of a window and its keyboard: F10 or Alt alone reach the
// bar, Alt+letter opens a pop-up or carries out a command on the bar, Esc
// leaves it. Keys reach the program first as WM_SYSKEYDOWN and WM_SYSKEYUP;
// DefWindowProcA's WM_SYSCOMMAND (SC_KEYMENU) brings them here, so a program
// that handles those keys itself keeps them, as on Windows. Qt's own handling
// of Alt and mnemonics on the bar is therefore kept out.
#include "user32/menu_private.h"

#include <QApplication>
#include <QKeyEvent>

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
        setActiveAction(action); // opens the pop-up; its own keys take over
        return;
    }
    LeaveKeyboardMode();
    action->trigger();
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

void MenuBarWidget::EnterKeyboardMode(int key)
{
    if (actions().isEmpty())
        return;
    if (hasFocus() && !key) { // F10 or Alt again leaves the bar
        LeaveKeyboardMode();
        return;
    }
    if (!hasFocus())
        focusBefore = QApplication::focusWidget();
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::MenuBarFocusReason);
    if (key) {
        if (!ChooseByMnemonic(std::tolower(key)))
            LeaveKeyboardMode();
        return;
    }
    // A command first on the bar is highlighted; a pop-up first would open.
    setActiveAction(actions().first());
}

void MenuBarWidget::LeaveKeyboardMode()
{
    bool focused = hasFocus();
    setActiveAction(nullptr);
    setFocusPolicy(Qt::NoFocus);
    if (focused) {
        if (focusBefore)
            focusBefore->setFocus(Qt::MenuBarFocusReason);
        else
            clearFocus();
    }
    focusBefore = nullptr;
}

void MenuBarWidget::keyPressEvent(QKeyEvent *event)
{
    QList<QAction *> all = actions();
    QAction *current = activeAction();
    switch (event->key()) {
    case Qt::Key_Escape:
        LeaveKeyboardMode();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!all.isEmpty()) {
            int index = current ? (int)all.indexOf(current) : 0;
            int step = event->key() == Qt::Key_Left ? -1 : 1;
            setActiveAction(all[(index + step + all.size()) % all.size()]);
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

void MenuBarWidget::focusOutEvent(QFocusEvent *event)
{
    QMenuBar::focusOutEvent(event);
    // An open pop-up keeps the bar's mode; anything else ends it.
    if (!QApplication::activePopupWidget())
        setFocusPolicy(Qt::NoFocus);
}

static void OpenFromKeyboard(Window *w, int key)
{
    if (MenuBarWidget *bar = MenuBarOfWindow(w))
        bar->EnterKeyboardMode(key);
}

void InstallMenuKeyboardHook()
{
    OpenMenuBarFromKeyboard = OpenFromKeyboard;
}
