// Where the probe's parts are on the screen, asked of Windows itself (calls
// the layer does not offer, since the program never needs them).
#include "probe.h"

#include <stdio.h>

// Writes the screen rectangles of the client area, menu bar items and buttons to probe.geometry,
// and measures how far a window's client area lies from its outer corner.
static void WriteRect(FILE *f, const char *name, const RECT &r)
{
    fprintf(f, "%s %ld %ld %ld %ld\n", name, (long)r.left, (long)r.top, (long)r.right, (long)r.bottom);
}

void WriteGeometry(HWND main, HMENU bar, const HWND *buttons, int buttonCount)
{
    FILE *f = fopen("probe.geometry.tmp", "w");
    if (!f)
        return;
    RECT client;
    GetClientRect(main, &client);
    POINT origin = {0, 0};
    ClientToScreen(main, &origin);
    // GetClientRect starts at 0,0, so its right and bottom are the width and height to add to the
    // origin.
    RECT screen = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    WriteRect(f, "client", screen);
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        RECT item;
        char name[24];
        snprintf(name, sizeof name, "bar %d", i);
        // The rectangle is already in screen coordinates; an item without one gets no line, and
        // the others keep their numbers.
        if (GetMenuItemRect(main, bar, (UINT)i, &item))
            WriteRect(f, name, item);
    }
    for (int i = 0; i < buttonCount; ++i) {
        RECT r;
        char name[24];
        snprintf(name, sizeof name, "button%d", i + 1);
        GetWindowRect(buttons[i], &r);
        WriteRect(f, name, r);
    }
    fclose(f);
    // Renamed only once closed, so a half-written file never bears the final name.
    MoveFileExA("probe.geometry.tmp", "probe.geometry", MOVEFILE_REPLACE_EXISTING);
}

POINT ClientOffset(HWND window)
{
    RECT outer;
    GetWindowRect(window, &outer);
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    // An outer left of 300 and a client origin at 303 give x = 3.
    POINT offset = {origin.x - outer.left, origin.y - outer.top};
    return offset;
}
