// MessageBoxA on QMessageBox, with the ways round a modal box that tests and
// end-to-end runs need (described in testing/window_testing.h).
#include "user32/user32_private.h"
#include "testing/window_testing.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

static std::vector<ShownMessageBox> Shown;
static std::function<int(const ShownMessageBox &)> Hook;

const std::vector<ShownMessageBox> &ShownMessageBoxes()
{
    return Shown;
}

void SetMessageBoxHook(std::function<int(const ShownMessageBox &)> hook)
{
    Hook = std::move(hook);
}

static void AppendToLog(const char *path, const ShownMessageBox &box)
{
    FILE *log = std::fopen(path, "a");
    if (!log)
        return;
    std::string line = box.caption + "\t";
    for (char c : box.text)
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::fprintf(log, "%s\n", line.c_str());
    std::fclose(log);
}

extern "C" int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    Window *owner = LookupWindow(hWnd);
    ShownMessageBox box;
    box.owner = hWnd;
    box.text = lpText ? lpText : "";
    box.caption = lpCaption ? lpCaption : "Error"; // Windows' default caption
    box.type = uType;
    box.ownerVisible = owner && owner->widget && owner->widget->isVisible();
    Shown.push_back(box);

    if (Hook)
        return Hook(box);
    if (const char *log = getenv("VELORIN_MESSAGEBOX_LOG"); log && *log) {
        AppendToLog(log, box);
        return IDOK;
    }
    if (!qApp)
        return 0;
    QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal")
        return IDOK;

    // Only MB_OK is offered; the icon follows the MB_ICON bits the program uses.
    QWidget *parent = owner ? (owner->frame ? static_cast<QWidget *>(owner->frame) : owner->widget->window()) : nullptr;
    QMessageBox message(parent);
    message.setWindowTitle(QString::fromLocal8Bit(box.caption.c_str()));
    message.setText(QString::fromLocal8Bit(box.text.c_str()));
    message.setIcon((uType & 0xF0) == MB_ICONERROR ? QMessageBox::Critical : QMessageBox::NoIcon);
    message.setStandardButtons(QMessageBox::Ok);
    message.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    message.exec();
    // The owner is active again before the call returns, as Windows does
    // when the box goes, not whenever the window system gets round to it.
    if (Window *top = LookupWindow(hWnd)) {
        while (top->parent)
            top = top->parent;
        if (top->frame && top->frame->isVisible()) {
            FrameActivated(top);
            top->frame->activateWindow();
        }
    }
    return IDOK;
}
