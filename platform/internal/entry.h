// What the program's entry (entry/main.cpp) asks of user32 around WinMain.
// Tests and benchmarks start the layer the same way.
#ifndef VELORIN_PLATFORM_ENTRY_H
#define VELORIN_PLATFORM_ENTRY_H

#include <windows.h>

// Set-up once the QApplication exists (the layer also does it by itself on
// first use). Safe to call more than once.
void InitializeWindowing();

// The instance handle the entry point gives WinMain.
HINSTANCE ProgramInstance();

#endif
