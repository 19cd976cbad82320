// Child processes for the benchmarks that run the real program or servers:
// spawning with extra environment, stopping, and a private PulseAudio server.
#ifndef VELORIN_BENCH_PROCESSES_H
#define VELORIN_BENCH_PROCESSES_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char **environ;

namespace bench {

inline double Now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

inline void Sleep(double seconds)
{
    timespec t{time_t(seconds), long((seconds - time_t(seconds)) * 1e9)};
    nanosleep(&t, nullptr);
}

// Starts a program with extra environment entries, its output to a log file,
// in the given working directory. Returns 0 when it cannot be started.
inline pid_t Spawn(const std::vector<std::string> &args, const std::vector<std::string> &extraEnv,
            const std::string &log, const std::string &cwd = "")
{
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
        std::string entry = *e, name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string &extra : extraEnv)
            replaced |= extra.substr(0, extra.find('=')) == name;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char *> argv, envp;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : 0;
}

inline void Stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 60; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        Sleep(0.05);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A private Xvfb on a display number it picks itself (-displayfd), set in
// display as ":N". -noreset: a server that resets when its last client leaves
// refuses connections meanwhile. 0 on failure.
// fbdir, when given: Xvfb keeps its screen there as a file (an XWD image) that
// others may map and read.
inline pid_t StartXvfb(std::string &display, const std::string &fbdir = "")
{
    int fds[2];
    if (pipe(fds) != 0)
        return 0;
    std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-screen", "0",
                                     "1280x1024x24", "-nolisten", "tcp"};
    if (!fbdir.empty())
        args.insert(args.end(), {"-fbdir", fbdir});
    pid_t xvfb = Spawn(args, {}, "/dev/null");
    close(fds[1]);
    char number[16] = {};
    pollfd wait{fds[0], POLLIN, 0};
    bool up = xvfb && poll(&wait, 1, 10000) == 1 && read(fds[0], number, sizeof number - 1) > 0;
    close(fds[0]);
    if (!up) {
        Stop(xvfb);
        return 0;
    }
    display = ":" + std::to_string(atoi(number));
    return xvfb;
}

inline bool Exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A PulseAudio server of its own with a null sink as the default output, its
// socket in runtimeDir (give clients XDG_RUNTIME_DIR=runtimeDir). 0 on failure.
inline pid_t StartPulseAudio(const std::string &runtimeDir, const std::string &homeDir, const std::string &log)
{
    mkdir(runtimeDir.c_str(), 0700);
    mkdir(homeDir.c_str(), 0700);
    pid_t pulse = Spawn({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
                         "--load=module-native-protocol-unix auth-anonymous=1",
                         "--load=module-null-sink sink_name=test", "--load=module-always-sink"},
                        {"XDG_RUNTIME_DIR=" + runtimeDir, "HOME=" + homeDir}, log);
    for (double until = Now() + 10; pulse && !Exists(runtimeDir + "/pulse/native") && Now() < until;)
        Sleep(0.02);
    if (pulse && !Exists(runtimeDir + "/pulse/native")) {
        Stop(pulse);
        return 0;
    }
    return pulse;
}

// A session bus of its own, as every desktop session has one (address in
// `address`). Without one, Qt's accessibility probe has libdbus fork a
// `dbus-launch` while the window shows, and the fork makes every page the
// program has touched copy-on-write: its next write to each one faults.
inline pid_t StartSessionBus(const std::string &dir, std::string &address)
{
    mkdir(dir.c_str(), 0700);
    std::string socket = dir + "/session_bus";
    address = "unix:path=" + socket;
    pid_t bus = Spawn({"dbus-daemon", "--session", "--nofork", "--nosyslog", "--address=" + address}, {},
                      dir + "/session_bus.log");
    for (double until = Now() + 10; bus && !Exists(socket) && Now() < until;)
        Sleep(0.02);
    if (bus && !Exists(socket)) {
        Stop(bus);
        return 0;
    }
    return bus;
}

} // namespace bench

#endif
