// What the program's entry arranges before Qt starts, for a start that shows
// the window as soon as it can:
// - work the program asks the layer for in its first moments is begun on a
//   thread of its own, overlapping Qt's start (mostly waiting for the X server);
// - background work that only needs to be done before the first sound
//   (creating the synthesizer; loading FluidSynth is not held, synth.cpp says
//   why) waits until the main window has been shown: while the window is being
//   shown every X round trip waits for a processor, and a busy worker on the
//   second of two cores made the show two to three times longer.
#ifndef VELORIN_PLATFORM_PREPARE_H
#define VELORIN_PLATFORM_PREPARE_H

#include <thread>

// winmm: lists the MIDI devices.
// The caller joins the thread before the process ends.
std::thread PrepareMultimedia();

// user32: makes the first window surface ready (white, its memory touched) on
// a thread of its own. Called once the QApplication exists.
void PrepareFirstSurface();

// user32: from now on, WaitForFirstShow() holds its caller until a top-level
// window has been shown (at most MaxWait). Without this call, as in the
// tests, nothing waits.
void HoldBackgroundWorkUntilFirstShow();
void FirstWindowShown();  // user32's ShowWindow, after the window is on screen
void WaitForFirstShow();  // any thread

#endif
