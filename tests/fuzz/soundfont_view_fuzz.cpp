// Fuzz target: the soundfont views' reading of a file's layout and their cutting
// of one program's presets from it. Whatever the file holds, reading it may not
// crash or read past its data; and where the file allows a view, the view must
// itself read as a soundfont whose layout holds together, since FluidSynth
// loads it without the whole file's checks having seen it.
#include "testing/midi_testing.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace {

std::string Folder;

bool Write(const std::string &path, const void *data, size_t size)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool written = fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Memory-backed where there is one: a file is written per input.
    char pattern[] = "/dev/shm/velorin-sf-fuzz.XXXXXX", fallback[] = "/tmp/velorin-sf-fuzz.XXXXXX";
    const char *made = mkdtemp(pattern);
    if (!made)
        made = mkdtemp(fallback);
    if (!made)
        abort();
    Folder = made;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string file = Folder + "/input.sf2", viewFile = Folder + "/view.sf2";
    if (!Write(file, data, size))
        abort();
    // Program 0, loaded at start, and one the input chooses.
    for (int program : {0, int(size % 128)}) {
        std::string view, again;
        if (!BuiltInSoundfontView(file, program, view))
            continue;
        if (!Write(viewFile, view.data(), view.size()))
            abort();
        if (!BuiltInSoundfontView(viewFile, program, again)) {
            fprintf(stderr, "the view of program %d does not read as a soundfont\n", program);
            abort();
        }
    }
    return 0;
}
