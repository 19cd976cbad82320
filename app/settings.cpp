// The settings the settings file may change, with their start values. The file
// itself is read at start-up once the settings reader exists.
#include "app/app.h"

int InputDevice = 0;
int DefaultVelocity = 127;
