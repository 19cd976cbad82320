// The program's entry on systems other than Windows: Qt is started, and the
// program's own WinMain runs as Windows would run it.
#include <windows.h>

#include "app/app.h"
#include "internal/entry.h"
#include "internal/prepare.h"

#include <QAccessible>
#include <QApplication>

#include <dlfcn.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#ifdef VELORIN_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

// Qt's warnings (no XDG_RUNTIME_DIR, an X error it recovers from) are not the
// user's business: the terminal shows the layer's one-line notices only, and
// Qt's own messages where a developer asks for them (QT_LOGGING_RULES). With no
// display to open, Qt would end in an abort after a page of text about its
// plugins; one line of ours says what is wrong, and the exit code is 1.
static QtMessageHandler QtPrinter;

static void QtMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        const char *display = getenv("DISPLAY"), *platform = getenv("QT_QPA_PLATFORM");
        const char *wayland = getenv("WAYLAND_DISPLAY");
        if (platform && strncmp(platform, "wayland", 7) == 0)
            fprintf(stderr, "Velorin: cannot open its window: no Wayland compositor answers at '%s'\n",
                    wayland && *wayland ? wayland : "wayland-0");
        else if (platform && *platform && strncmp(platform, "xcb", 3) != 0)
            fprintf(stderr, "Velorin: cannot open its window: the Qt platform '%s' could not be started\n", platform);
        else if (display && *display)
            fprintf(stderr, "Velorin: cannot open its window: the X display %s does not answer or refuses access\n",
                    display);
        else
            fprintf(stderr, "Velorin: cannot open its window: no display (DISPLAY is not set); "
                            "start it in a graphical session\n");
        fflush(stderr);
        _exit(1);
    }
    // Qt's Wayland plugin reports a compositor it cannot reach as critical,
    // then tries the next platform; what is wrong is said above if all fail.
    if (type == QtCriticalMsg && message.startsWith(QLatin1String("Failed to create wl_display")) &&
        !getenv("QT_LOGGING_RULES"))
        return;
    if (type == QtFatalMsg || type == QtCriticalMsg || getenv("QT_LOGGING_RULES"))
        QtPrinter(type, context, message);
}

static void WaylandMessages(const char *format, va_list args)
{
    if (getenv("QT_LOGGING_RULES"))
        vfprintf(stderr, format, args);
}

// libwayland-client writes its own complaints (an invalid XDG_RUNTIME_DIR, a
// protocol error) straight to standard error, past Qt's messages and ours.
// Where Qt may start its Wayland plugin, the library is loaded first and told
// to keep them for a developer who asks for Qt's messages.
static void QuietWaylandLibrary()
{
    const char *platform = getenv("QT_QPA_PLATFORM");
    bool tried = platform && *platform ? strstr(platform, "wayland") != nullptr : getenv("WAYLAND_DISPLAY") != nullptr;
    if (!tried)
        return;
    // Kept loaded: Qt's plugin links the same library, and the handler stays set.
    void *library = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    typedef void (*LogHandler)(const char *, va_list);
    auto setHandler = library ? (void (*)(LogHandler))dlsym(library, "wl_log_set_handler_client") : nullptr;
    if (setHandler)
        setHandler(WaylandMessages);
}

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

    // A MIDI or sound server that ends while the program runs leaves its client
    // libraries writing into a closed socket: libjack does so without asking the
    // system to spare the signal, and the program ended silently with SIGPIPE
    // when the JACK server stopped. The writes fail instead; the ports are gone.
    signal(SIGPIPE, SIG_IGN);
    HoldBackgroundWorkUntilFirstShow();
    std::thread multimedia = PrepareMultimedia();
#ifdef VELORIN_FONTCONFIG
    // Reading fontconfig's configuration and caches (some 5 ms) overlaps Qt's
    // own start on another core; the program's first font waited for it.
    std::thread([] { FcInit(); }).detach();
#endif
    QtPrinter = qInstallMessageHandler(QtMessages);
    QuietWaylandLibrary();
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
