// The menu bar: check marks and labels are moved by command id on MenuBar.
#include "app/app.h"

HMENU MenuBar;
