// Where the probe's parts are on the screen, asked of Qt through the layer's
// test support, and the entry that starts Qt before WinMain.
#include "probe.h"
#include "testing/window_testing.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

#include <stdio.h>

static void WriteRect(FILE *f, const char *name, const QRect &r)
{
    fprintf(f, "%s %d %d %d %d\n", name, r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

static QRect OnScreen(QWidget *widget, const QRect &r)
{
    return QRect(widget->mapToGlobal(r.topLeft()), r.size());
}

void WriteGeometry(HWND main, HMENU, const HWND *buttons, int buttonCount)
{
    FILE *f = fopen("probe.geometry.tmp", "w");
    if (!f)
        return;
    QWidget *client = ClientWidgetOf(main);
    WriteRect(f, "client", OnScreen(client, client->rect()));
    auto *frame = qobject_cast<QMainWindow *>(FrameWidgetOf(main));
    if (auto *bar = frame ? qobject_cast<QMenuBar *>(frame->menuWidget()) : nullptr) {
        for (int i = 0; i < bar->actions().size(); ++i) {
            char name[24];
            snprintf(name, sizeof name, "bar %d", i);
            WriteRect(f, name, OnScreen(bar, bar->actionGeometry(bar->actions()[i])));
        }
    }
    for (int i = 0; i < buttonCount; ++i) {
        QWidget *b = ClientWidgetOf(buttons[i]);
        char name[24];
        snprintf(name, sizeof name, "button%d", i + 1);
        WriteRect(f, name, OnScreen(b, b->rect()));
    }
    fclose(f);
    rename("probe.geometry.tmp", "probe.geometry");
}

POINT ClientOffset(HWND)
{
    POINT none = {0, 0};
    return none; // the layer's buttons draw their frame inside the client area
}

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    InitializeWindowing();
    char none[] = "";
    return WinMain(ProgramInstance(), nullptr, none, SW_SHOWDEFAULT);
}
