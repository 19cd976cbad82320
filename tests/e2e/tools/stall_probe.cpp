// Runs until SIGTERM or SIGINT, then prints in ms how long the machine held a
// thread scheduled like the synthesizer's audio thread back meanwhile, and the
// limit beyond which a drop-out is the machine's and not the program's:
// "<longest> <limit>". The end-to-end sound check runs it while a key is held.
#include "../../support/stall_probe.h"

#include <signal.h>
#include <stdio.h>

int main()
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    // Blocked before the probe's thread starts, which inherits the mask: the
    // signal is then taken by sigwait alone.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    StallProbe probe;
    int signal = 0;
    sigwait(&ending, &signal);
    printf("%.1f %.1f\n", probe.Stop(), StallLimitMs);
    return 0;
}
