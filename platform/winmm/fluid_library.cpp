// FluidSynth is loaded when the synthesizer is first created, not with the
// program: the library and the forty libraries it needs (codecs, SDL, glib's
// object system, readline, ...) took some 11 ms of the start before the window
// could show. The worker that loads the soundfont is the first to call it, so
// the window's thread never waits for the load.
//
// Each FluidSynth function the layer calls is defined here under its own name
// and forwards to the library, which is opened at the first call. Where the
// library cannot be opened, the calls answer as FluidSynth answers a failure
// (a null object, FLUID_FAILED), and one notice says what is missing.
#include "winmm/library_forward.h"
#include "winmm/winmm_private.h"

#include <fluidsynth.h>

#include <dlfcn.h>

#include <mutex>

#ifndef VELORIN_FLUIDSYNTH_LIBRARY
#define VELORIN_FLUIDSYNTH_LIBRARY "libfluidsynth.so.3"
#endif

namespace {

// Lazily bound, its own calls resolved at their first use: that takes a
// millisecond off the load the first note waits for.
void *Library()
{
    static void *library = OpenRuntimeLibrary(VELORIN_FLUIDSYNTH_LIBRARY, "fluidsynth-library",
                                              std::string("the FluidSynth library ") + VELORIN_FLUIDSYNTH_LIBRARY +
                                                  " could not be loaded; install the Debian package "
                                                  "libfluidsynth3 to hear the built-in synthesizer");
    return library;
}

} // namespace

namespace {

// Log functions asked for before the library is loaded, applied once it is:
// asking must not load it.
struct LogFunction {
    fluid_log_function_t function = nullptr;
    void *data = nullptr;
    bool set = false;
};
std::mutex LogMutex;
LogFunction LogFunctions[LAST_LOG_LEVEL];
bool LogFunctionsApplied = false;

void QuietAlsa(const char *, int, const char *, int, const char *, ...)
{
}

// alsa-lib comes in with FluidSynth, opened locally, out of reach of a lookup
// in the program's own scope: its error printing, one line for every failed
// attempt to open an output, is turned off here, through FluidSynth's handle,
// before any output is tried. The layer says once what failed.
void QuietAlsaLibrary(void *library)
{
    typedef void (*AlsaHandler)(const char *, int, const char *, int, const char *, ...);
    typedef int (*SetAlsaHandler)(AlsaHandler);
    if (auto set = (SetAlsaHandler)dlsym(library, "snd_lib_error_set_handler"))
        set(QuietAlsa);
}

void QuietGlib(const char *, int, const char *, void *)
{
}

// FluidSynth hands a file it cannot read as a soundfont to libinstpatch, whose
// GLib assertions print on standard error when the file is damaged (a cut-off
// download): GLib's default printing is turned off the same way. The layer says
// once that the soundfont could not be loaded.
void QuietGlibLibrary(void *library)
{
    typedef void (*GlibHandler)(const char *, int, const char *, void *);
    typedef GlibHandler (*SetGlibHandler)(GlibHandler, void *);
    if (auto set = (SetGlibHandler)dlsym(library, "g_log_set_default_handler"))
        set(QuietGlib, nullptr);
}

void ApplyLogFunctions(void *library)
{
    QuietAlsaLibrary(library);
    QuietGlibLibrary(library);
    auto set = (fluid_log_function_t(*)(int, fluid_log_function_t, void *))dlsym(library, "fluid_set_log_function");
    std::lock_guard<std::mutex> lock(LogMutex);
    LogFunctionsApplied = true;
    if (!set)
        return;
    for (int level = 0; level < LAST_LOG_LEVEL; level++)
        if (LogFunctions[level].set)
            set(level, LogFunctions[level].function, LogFunctions[level].data);
}

// The library's own function of this name, or null without the library.
template <typename Function> Function *Find(const char *name)
{
    void *library = Library();
    static std::once_flag logs;
    if (library)
        std::call_once(logs, ApplyLogFunctions, library);
    return FindIn<Function>(library, name);
}

} // namespace

FORWARD(fluid_settings_t *, new_fluid_settings, nullptr, (void), ())
FORWARD_VOID(delete_fluid_settings, (fluid_settings_t * s), (s))
FORWARD(int, fluid_settings_setint, FLUID_FAILED, (fluid_settings_t * s, const char *name, int value), (s, name, value))
FORWARD(int, fluid_settings_setnum, FLUID_FAILED, (fluid_settings_t * s, const char *name, double value),
        (s, name, value))
FORWARD(int, fluid_settings_setstr, FLUID_FAILED, (fluid_settings_t * s, const char *name, const char *value),
        (s, name, value))

FORWARD(fluid_synth_t *, new_fluid_synth, nullptr, (fluid_settings_t * s), (s))
FORWARD_VOID(delete_fluid_synth, (fluid_synth_t * s), (s))
FORWARD(int, fluid_synth_sfload, FLUID_FAILED, (fluid_synth_t * s, const char *file, int reset), (s, file, reset))
FORWARD(int, fluid_synth_noteon, FLUID_FAILED, (fluid_synth_t * s, int chan, int key, int vel), (s, chan, key, vel))
FORWARD(int, fluid_synth_noteoff, FLUID_FAILED, (fluid_synth_t * s, int chan, int key), (s, chan, key))
FORWARD(int, fluid_synth_key_pressure, FLUID_FAILED, (fluid_synth_t * s, int chan, int key, int val),
        (s, chan, key, val))
FORWARD(int, fluid_synth_cc, FLUID_FAILED, (fluid_synth_t * s, int chan, int num, int val), (s, chan, num, val))
FORWARD(int, fluid_synth_program_change, FLUID_FAILED, (fluid_synth_t * s, int chan, int program),
        (s, chan, program))
FORWARD(int, fluid_synth_program_select, FLUID_FAILED,
        (fluid_synth_t * s, int chan, int sfont, int bank, int preset), (s, chan, sfont, bank, preset))
FORWARD(int, fluid_synth_channel_pressure, FLUID_FAILED, (fluid_synth_t * s, int chan, int val), (s, chan, val))
FORWARD(int, fluid_synth_pitch_bend, FLUID_FAILED, (fluid_synth_t * s, int chan, int val), (s, chan, val))
FORWARD(int, fluid_synth_system_reset, FLUID_FAILED, (fluid_synth_t * s), (s))
FORWARD(int, fluid_synth_all_sounds_off, FLUID_FAILED, (fluid_synth_t * s, int chan), (s, chan))
// Deprecated upstream (a synthesizer is to be made at its rate), but in 2.3 it is
// the one way to follow a sound server that comes back at another rate without
// reloading the soundfont.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
FORWARD_VOID(fluid_synth_set_sample_rate, (fluid_synth_t * s, float sample_rate), (s, sample_rate))
#pragma GCC diagnostic pop
FORWARD(int, fluid_synth_get_active_voice_count, 0, (fluid_synth_t * s), (s))
FORWARD(int, fluid_synth_process, FLUID_FAILED,
        (fluid_synth_t * s, int len, int nfx, float *fx[], int nout, float *out[]), (s, len, nfx, fx, nout, out))
FORWARD(int, fluid_synth_write_float, FLUID_FAILED,
        (fluid_synth_t * s, int len, void *lout, int loff, int lincr, void *rout, int roff, int rincr),
        (s, len, lout, loff, lincr, rout, roff, rincr))

FORWARD(fluid_sfloader_t *, new_fluid_defsfloader, nullptr, (fluid_settings_t * s), (s))
FORWARD(int, fluid_sfloader_set_callbacks, FLUID_FAILED,
        (fluid_sfloader_t * loader, fluid_sfloader_callback_open_t open, fluid_sfloader_callback_read_t read,
         fluid_sfloader_callback_seek_t seek, fluid_sfloader_callback_tell_t tell,
         fluid_sfloader_callback_close_t close),
        (loader, open, read, seek, tell, close))
FORWARD_VOID(fluid_synth_add_sfloader, (fluid_synth_t * s, fluid_sfloader_t *loader), (s, loader))

FORWARD(fluid_audio_driver_t *, new_fluid_audio_driver2, nullptr,
        (fluid_settings_t * s, fluid_audio_func_t func, void *data), (s, func, data))
FORWARD_VOID(delete_fluid_audio_driver, (fluid_audio_driver_t * driver), (driver))

// Kept until the library is loaded, so that silencing it does not load it.
extern "C" fluid_log_function_t fluid_set_log_function(int level, fluid_log_function_t function, void *data)
{
    if (level < 0 || level >= LAST_LOG_LEVEL)
        return nullptr;
    {
        std::lock_guard<std::mutex> lock(LogMutex);
        if (!LogFunctionsApplied) {
            fluid_log_function_t previous = LogFunctions[level].function;
            LogFunctions[level] = {function, data, true};
            return previous;
        }
    }
    static auto *set = Find<fluid_log_function_t(int, fluid_log_function_t, void *)>("fluid_set_log_function");
    return set ? set(level, function, data) : nullptr;
}
