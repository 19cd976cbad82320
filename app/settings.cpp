// The settings file "Velorin.ini" in the working directory: the input and
// output devices and the default key velocity, one "Key=value" line each with
// CR LF ends. It is read once at start-up and rewritten whole whenever one of
// the three is chosen from the menu.
#include "app/app.h"
#include "midi/midi.h"

#include <limits.h>
#include <stdio.h>
#include <string.h>

int InputDevice = 0;
int DefaultVelocity = 127;

static const char SettingsFile[] = "Velorin.ini";
static const DWORD LargestSettingsFile = 511;

static void WriteLine(HANDLE file, const char *key, int value)
{
    char line[64];
    int length = snprintf(line, sizeof line, "%s%d\r\n", key, value);
    DWORD written;
    WriteFile(file, line, (DWORD)length, &written, NULL);
}

// Failures are not reported: the choice holds for this run only.
void SaveSettings()
{
    HANDLE file = CreateFileA(SettingsFile, GENERIC_READ | GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    // An absent input-device line means device 0.
    if (InputDevice != 0)
        WriteLine(file, "Input Device=", InputDevice);
    WriteLine(file, "Output Device=", OutputDevice);
    WriteLine(file, "Default Velocity=", DefaultVelocity);
    CloseHandle(file);
}

static bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Digits from p on, as far as they go; a value too large for an int stays at
// INT_MAX (no device has such an id, and no velocity is that loud).
static int DigitsAt(const char *p, bool *any)
{
    long long value = 0;
    *any = IsDigit(*p);
    for (; IsDigit(*p); ++p)
        value = value > INT_MAX ? value : value * 10 + (*p - '0');
    return value > INT_MAX ? INT_MAX : (int)value;
}

// A device id after its '=': the whole decimal number with its minus sign, so
// that ids of 10 and more read back as written. A lone '-' is -1 and any other
// byte its code minus 48, as files of the old one-byte form always read.
static int DeviceAt(const char *p)
{
    bool any;
    if (*p == '-') {
        int value = DigitsAt(p + 1, &any);
        return any ? -value : -1;
    }
    if (IsDigit(*p))
        return DigitsAt(p, &any);
    return (unsigned char)*p - 48;
}

void ReadSettings()
{
    HANDLE file = CreateFileA(SettingsFile, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD size = GetFileSize(file, NULL);
    if (size == 0 || size > LargestSettingsFile) {
        CloseHandle(file);
        return;
    }
    // The zero bytes after the data end every scan below.
    char text[LargestSettingsFile + 1];
    memset(text, 0, sizeof text);
    DWORD read = 0;
    ReadFile(file, text, size, &read, NULL);
    CloseHandle(file);

    // Only the order of the lines counts, and the "In" of the input key.
    char *equals = strchr(text, '=');
    if (!equals)
        return;
    if (equals - text >= 12 && equals[-12] == 'I' && equals[-11] == 'n') {
        InputDevice = DeviceAt(equals + 1);
        equals = strchr(equals + 1, '=');
        if (!equals)
            return;
    }
    OutputDevice = DeviceAt(equals + 1);
    equals = strchr(equals + 1, '=');
    if (!equals)
        return;
    // A hand-edited velocity outside 1..127 is taken as absent: 0 would make
    // every key a note-off, and more than 127 does not fit the data byte.
    bool any;
    int velocity = DigitsAt(equals + 1, &any);
    if (velocity >= 1 && velocity <= 127)
        DefaultVelocity = velocity;
}
