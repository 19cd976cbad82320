// What the built-in synthesizer's benchmarks share: a private PulseAudio server
// with a null sink to play into (as a desktop would run one), memory and time.
#ifndef VELORIN_BENCH_SYNTH_SERVER_H
#define VELORIN_BENCH_SYNTH_SERVER_H

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace synthbench {

inline double NowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline void SleepMs(double ms)
{
    std::this_thread::sleep_for(std::chrono::microseconds((long)(ms * 1000)));
}

inline long RssKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return atol(line.c_str() + 6);
    return 0;
}

inline double Percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, (size_t)(p * (values.size() - 1) + 0.5))];
}

struct Server {
    pid_t pid = 0;
    std::string dir;
};

// Starts `pulseaudio` with a null sink "test" in a fresh XDG_RUNTIME_DIR and points
// this process at it. Its main thread gets the real-time priority a desktop's
// sound server has (where allowed). pid 0 when pulseaudio is not installed.
inline Server StartNullSink()
{
    Server server;
    char pattern[] = "/tmp/velorin-synth-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return server;
    server.dir = pattern;
    setenv("XDG_RUNTIME_DIR", pattern, 1);
    unsetenv("PULSE_SERVER");
    pid_t pid = fork();
    if (pid == 0) {
        int none = open("/dev/null", O_RDWR);
        dup2(none, 1);
        dup2(none, 2);
        execlp("pulseaudio", "pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
               "--load=module-native-protocol-unix auth-anonymous=1", "--load=module-null-sink sink_name=test",
               "--load=module-always-sink", (char *)nullptr);
        _exit(127);
    }
    std::string socket = server.dir + "/pulse/native";
    for (int i = 0; i < 100 && access(socket.c_str(), F_OK) != 0; i++)
        SleepMs(50);
    if (access(socket.c_str(), F_OK) != 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return server;
    }
    sched_param param{};
    param.sched_priority = 10;
    sched_setscheduler(pid, SCHED_FIFO, &param);
    server.pid = pid;
    return server;
}

inline void StopServer(Server &server)
{
    if (server.pid > 0) {
        kill(server.pid, SIGTERM);
        waitpid(server.pid, nullptr, 0);
    }
    if (!server.dir.empty())
        std::filesystem::remove_all(server.dir);
}

} // namespace synthbench

#endif
