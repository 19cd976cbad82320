// Lists the MIDI output devices as the program numbers them, one a line:
// the device id, a tab, the product name. The end-to-end checks find the id of
// a port they made (e.g. a JACK client's input) before they write it into a
// settings file. Run it with the environment the program will have.
#include <windows.h>
#include <mmsystem.h>

#include <stdio.h>

int main()
{
    UINT count = midiOutGetNumDevs();
    for (UINT id = 0; id < count; id++) {
        MIDIOUTCAPSA caps;
        if (midiOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR)
            printf("%u\t%s\n", id, caps.szPname);
    }
    return 0;
}
