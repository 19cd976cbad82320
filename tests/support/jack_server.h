// A private JACK server with the dummy driver, for tests that need a real MIDI
// transport. It runs under a name of its own (JACK_DEFAULT_SERVER, set for this
// process before any thread starts), counts as ready only once a client really
// connected, and is stopped by the destructor, or by the system when the test
// process dies, so that no run leaves a server behind.
//
// jackd1 keeps at most 8 servers in a machine-wide registry, and a server that
// died without unregistering holds its slot until a server of the same name
// starts: the names come from a small pool, each taken with a lock file for the
// life of the server, so that a killed run frees its slot at the next one.
#ifndef VELORIN_TESTS_JACK_SERVER_H
#define VELORIN_TESTS_JACK_SERVER_H

#include <jack/jack.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

class TestJackServer {
public:
    ~TestJackServer()
    {
        Stop();
        if (lock >= 0)
            close(lock);
    }

    // Empty on success, else what went wrong.
    std::string Start()
    {
        if (system("command -v jackd >/dev/null 2>&1") != 0)
            return "jackd is not installed (scripts/deps.sh test installs jackd1)";
        std::string name;
        for (int n = 0; n < 6 && name.empty(); n++) {
            std::string path = "/tmp/.velorin-jack-" + std::to_string(n) + ".lock";
            int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
            if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
                lock = fd;
                name = "velorin-test-" + std::to_string(n);
            } else if (fd >= 0) {
                close(fd);
            }
        }
        if (name.empty())
            return "every JACK server name of the tests is taken";
        setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        pid_t parent = getpid();
        pid = fork();
        if (pid < 0)
            return "fork failed";
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // the test crashed: the server goes too
            if (getppid() != parent)
                _exit(1);
            int none = open("/dev/null", O_RDWR);
            dup2(none, 1);
            dup2(none, 2);
            execlp("jackd", "jackd", "--no-realtime", "-d", "dummy", "-r", "44100", "-p", "256",
                   (char *)nullptr);
            _exit(127);
        }
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = 0;
                return "jackd exited at start";
            }
            jack_status_t status;
            jack_client_t *probe = jack_client_open("velorin-test-probe", JackNoStartServer, &status);
            if (probe) {
                jack_client_close(probe);
                return "";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop();
        return "the JACK server took no client within 10 s";
    }

    void Stop()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        // jackd1 can hang on its way out; it is not left running either way.
        for (int i = 0; i < 200; i++) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                pid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = 0;
    }

    pid_t pid = 0;
    int lock = -1; // holds the server's name
};

#endif
