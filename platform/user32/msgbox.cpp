// MessageBoxA on QMessageBox, with the ways round a modal box that tests and
// end-to-end runs need: a box may be answered at once instead of waiting for a click.
#include "user32/user32_private.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cstdio>

std::optional<int> (*MessageBoxWatch)(HWND owner, const std::string &text, const std::string &caption, UINT type,
                                      bool ownerVisible) = nullptr;

static void AppendToLog(const char *path, const std::string &caption, const std::string &text)
{
    FILE *log = std::fopen(path, "a");
    if (!log)
        return;
    std::string line = caption + "\t";
    for (char c : text)
        line += c == '\n' ? std::string("\\n") : std::string(1, c);
    std::fprintf(log, "%s\n", line.c_str());
    std::fclose(log);
}

extern "C" int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType)
{
    Window *owner = LookupWindow(hWnd);
    std::string text = lpText ? lpText : "";
    std::string caption = lpCaption ? lpCaption : "Error"; // Windows' default caption
    if (MessageBoxWatch) {
        bool ownerVisible = owner && owner->widget && owner->widget->isVisible();
        if (std::optional<int> answer = MessageBoxWatch(hWnd, text, caption, uType, ownerVisible))
            return *answer;
    }
    // A feature of the program itself, which the end-to-end checks use: with
    // VELORIN_MESSAGEBOX_LOG=<file> every box is appended to that file as one
    // line - the caption, a tab, the text with each line feed written as the
    // two characters "\n" - and answered IDOK at once, as a run driven from
    // outside must not wait for a click.
    if (const char *log = getenv("VELORIN_MESSAGEBOX_LOG"); log && *log) {
        AppendToLog(log, caption, text);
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
    message.setWindowTitle(QString::fromLocal8Bit(caption.c_str()));
    message.setText(QString::fromLocal8Bit(text.c_str()));
    message.setIcon((uType & 0xF0) == MB_ICONERROR ? QMessageBox::Critical : QMessageBox::NoIcon);
    message.setStandardButtons(QMessageBox::Ok);
    message.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // A window-modal box becomes a sheet, which Wayland's client decorations
    // leave bare: no caption, no close box, nothing to move it by. A dialog
    // owned by the window is still modal to it alone, and decorated everywhere.
    message.setWindowFlags((message.windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog);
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
