// System metrics as this style draws them.
#include "user32/user32_private.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>

// Heights as this style draws them: a menu bar with one item, and the title
// bar of a window.
static int MenuBarHeight()
{
    static int height = 0;
    if (!height) {
        QMenuBar bar;
        bar.addMenu("&File");
        height = bar.sizeHint().height();
    }
    return height;
}

extern "C" int WINAPI GetSystemMetrics(int nIndex)
{
    if (!qApp)
        return 0;
    QScreen *screen = QGuiApplication::primaryScreen();
    switch (nIndex) {
    case SM_CXSCREEN:
        return screen ? screen->geometry().width() : 0;
    case SM_CYSCREEN:
        return screen ? screen->geometry().height() : 0;
    case SM_CYCAPTION:
        // A maximised window's caption is the window manager's title bar,
        // where it tells its height; the program places its windows under it.
        if (std::optional<QMargins> frame = MaximizedFrame())
            return frame->top();
        return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    case SM_CYMENU:
        return MenuBarHeight();
    default:
        return 0;
    }
}
