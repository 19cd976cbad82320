// What the program's entry begins before Qt starts: work the program asks the
// layer for in its first moments, done on a thread of its own meanwhile, so
// that it overlaps Qt's start (mostly waiting for the X server) instead of
// holding up the window's first paint.
#ifndef VELORIN_PLATFORM_PREPARE_H
#define VELORIN_PLATFORM_PREPARE_H

#include <thread>

// winmm: lists the MIDI devices and loads the built-in synthesizer's library.
// The caller joins the thread before the process ends.
std::thread PrepareMultimedia();

#endif
