// Fuzz target: the settings reader on arbitrary files. The file is written in
// the working directory as "Velorin.ini" and read as at start-up, from the
// default values; the address and undefined-behaviour sanitizers judge.
#include "app/app.h"
#include "midi/midi.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static std::string dir;
    char pattern[] = "/tmp/velorin-fuzz.XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0)
        abort();
    dir = pattern;
    atexit([] {
        unlink((dir + "/Velorin.ini").c_str());
        rmdir(dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *file = fopen("Velorin.ini", "wb");
    if (!file)
        abort();
    if (size && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);
    InputDevice = 0;
    OutputDevice = -1;
    DefaultVelocity = 127;
    ReadSettings();
    return 0;
}
