// The program's entry on systems other than Windows: Qt is started, and the
// program's own WinMain runs as Windows would run it.
#include <windows.h>

#include "testing/window_testing.h"

#include <QApplication>

#include <string>

int main(int argc, char **argv)
{
    // High-DPI scaling is Qt 6's default; the layer works in logical pixels.
    QApplication application(argc, argv);
    InitializeWindowing();

    // WinMain gets the command line without the program name, as on Windows.
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += ' ';
        commandLine += argv[i];
    }
    return WinMain(ProgramInstance(), nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
