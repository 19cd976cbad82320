// The two questions a command-line user asks a program, answered without a
// window: `velorin --version` and `velorin --help`. Every other argument is
// ignored, as the program reads nothing else from its command line.
#include "app/app.h"

#include <string.h>
#ifndef _WIN32
#include <stdio.h>
#endif

static const char VersionLine[] = "Velorin " VELORIN_VERSION;
static const char HelpLine[] =
    "Usage: velorin [--version | --help]  Piano and music-theory aid; keeps its settings "
    "in Velorin.ini in the folder it is started in.";

const char *AboutLine(const char *commandLine)
{
    // Arguments are separated by blanks; these two never need quoting.
    const char *p = commandLine ? commandLine : "";
    while (*p) {
        while (*p == ' ' || *p == '\t')
            ++p;
        size_t length = strcspn(p, " \t");
        if (length == 9 && strncmp(p, "--version", 9) == 0)
            return VersionLine;
        if (length == 6 && strncmp(p, "--help", 6) == 0)
            return HelpLine;
        p += length;
    }
    return NULL;
}

#ifdef _WIN32
// A GUI program has no console of its own. The line goes where the caller
// sends the program's output (a redirection or a pipe), else to the console of
// the shell that started it; started with neither, as from a shortcut, it is
// shown in a message box, which is the only way such a user would see it.
static int WriteLine(HANDLE out, const char *line)
{
    DWORD written;
    if (out == NULL || out == INVALID_HANDLE_VALUE || !WriteFile(out, line, (DWORD)strlen(line), &written, NULL))
        return 0;
    WriteFile(out, "\r\n", 2, &written, NULL);
    return 1;
}

static void ShowAboutLine(const char *line)
{
    if (WriteLine(GetStdHandle(STD_OUTPUT_HANDLE), line))
        return;
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
        int written = WriteLine(console, line);
        if (console != INVALID_HANDLE_VALUE)
            CloseHandle(console);
        if (written)
            return;
    }
    MessageBoxA(NULL, line, "Velorin", MB_OK);
}
#else
static void ShowAboutLine(const char *line)
{
    puts(line);
    fflush(stdout);
}
#endif

int AnswerCommandLine(const char *commandLine)
{
    const char *line = AboutLine(commandLine);
    if (line == NULL)
        return 0;
    ShowAboutLine(line);
    return 1;
}
