// Functions of a library opened at run time, each defined under the library's
// own name so that the code calling it reads as if the library were linked.
// The file using these defines, before them, `Find<Function>(name)`: the
// library's own function of that name, or null where the library is missing.
// Each forwarder looks its function up once and then only calls through.
#ifndef VELORIN_WINMM_LIBRARY_FORWARD_H
#define VELORIN_WINMM_LIBRARY_FORWARD_H

#include "winmm/winmm_private.h"

#include <dlfcn.h>

#include <string>

// Bound lazily, as the dynamic loader binds a linked library: binding all its
// symbols, and those of the libraries it brings, at once held the loader's
// lock longer, and the window's thread waits for that lock in Qt's own loads.
const int RuntimeLibraryFlags = RTLD_LAZY | RTLD_LOCAL;

// The library, or null with one notice (`missing`, under `key`) where it
// cannot be opened. Each file keeps the handle for the life of the process.
inline void *OpenRuntimeLibrary(const char *soname, const char *key, const std::string &missing)
{
    void *opened = dlopen(soname, RuntimeLibraryFlags);
    if (!opened)
        MidiNoticeOnce(key, missing);
    return opened;
}

// The library's own function of this name, or null without the library.
template <typename Function> Function *FindIn(void *library, const char *name)
{
    return library ? reinterpret_cast<Function *>(dlsym(library, name)) : nullptr;
}

// One forwarder: the name, what a failure answers, and the parameters twice
// (declared, then passed on).
#define FORWARD(result, name, failure, parameters, arguments)                                                   \
    extern "C" result name parameters                                                                          \
    {                                                                                                          \
        static auto *function = Find<result parameters>(#name);                                              \
        return function ? function arguments : failure;                                                       \
    }
#define FORWARD_VOID(name, parameters, arguments)                                                               \
    extern "C" void name parameters                                                                            \
    {                                                                                                          \
        static auto *function = Find<void parameters>(#name);                                                \
        if (function)                                                                                          \
            function arguments;                                                                                \
    }

#endif
