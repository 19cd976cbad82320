// The program's entry on systems other than Windows: Qt is started, and the
// program's own WinMain runs as Windows would run it.
#include <windows.h>

#include "app/app.h"
#include "internal/prepare.h"
#include "testing/window_testing.h"

#include <QAccessible>
#include <QApplication>

#include <string>

#ifdef VELORIN_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

int main(int argc, char **argv)
{
    // WinMain gets the command line without the program name, as on Windows.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    // `--version` and `--help` must work without a display, so before Qt.
    if (AnswerCommandLine(commandLine.c_str()))
        return 0;

    HoldBackgroundWorkUntilFirstShow();
    std::thread multimedia = PrepareMultimedia();
#ifdef VELORIN_FONTCONFIG
    // Reading fontconfig's configuration and caches (some 5 ms) overlaps Qt's
    // own start on another core; the program's first font waited for it.
    std::thread([] { FcInit(); }).detach();
#endif
    // High-DPI scaling is Qt 6's default; the layer works in logical pixels.
    QApplication application(argc, argv);
    // Desktops match the window to its menu entry (and icon) by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(VELORIN_APP_ID));
    InitializeWindowing();
    PrepareFirstSurface();
    // Qt makes its accessibility bridge, with the thread of its D-Bus
    // connection, at the first show. Made now, the show creates no thread, and
    // thread creation (which waits for the dynamic loader's lock) is over
    // before the synthesizer's worker loads FluidSynth.
    QAccessible::isActive();
    int exitCode = WinMain(ProgramInstance(), nullptr, commandLine.data(), SW_SHOWDEFAULT);
    multimedia.join();
    return exitCode;
}
