// Private sound servers with one null sink "test", for the tests and benchmarks
// that record what the built-in synthesizer plays from the sink's monitor:
// PulseAudio, or PipeWire with its PulseAudio interface (pipewire-pulse) and its
// session manager (WirePlumber), as Debian 12's desktops run it.
//
// Start() points this process at the server (XDG_RUNTIME_DIR, a private one) and
// returns once `pactl info` names "test" as the default sink: a client started
// after that plays into it. The servers run with private configuration, state
// and home directories and without D-Bus, so nothing of the machine's own
// session is touched; they die with the process that started them, and the
// destructor stops them and removes their directory.
#ifndef VELORIN_TESTS_SOUND_SERVERS_H
#define VELORIN_TESTS_SOUND_SERVERS_H

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

enum class SoundServerKind { PulseAudio, PipeWire };

inline const char *SoundServerName(SoundServerKind kind)
{
    return kind == SoundServerKind::PulseAudio ? "PulseAudio" : "PipeWire";
}

// How tests print a server they run through (found by argument lookup).
inline void PrintTo(SoundServerKind kind, std::ostream *out)
{
    *out << SoundServerName(kind);
}

class TestSoundServer {
public:
    explicit TestSoundServer(SoundServerKind kind) : kind(kind) {}
    TestSoundServer(const TestSoundServer &) = delete;
    TestSoundServer &operator=(const TestSoundServer &) = delete;
    ~TestSoundServer()
    {
        Stop();
        if (!dir.empty())
            std::filesystem::remove_all(dir);
    }

    // Empty on success, else what went wrong (a missing program is an error:
    // scripts/deps.sh test installs both servers).
    std::string Start()
    {
        std::vector<const char *> programs = {"pactl"};
        if (kind == SoundServerKind::PulseAudio)
            programs.push_back("pulseaudio");
        else
            programs.insert(programs.end(), {"pipewire", "pipewire-pulse", "wireplumber"});
        for (const char *program : programs)
            if (system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) != 0)
                return std::string(program) + " is not installed (run: bash scripts/deps.sh test)";
        if (!Prepare())
            return "mkdtemp failed";
        // A server killed before leaves its sockets: the waits below are for the new ones.
        for (const char *stale : {"/xdg/pipewire-0", "/xdg/pulse/native"})
            unlink((dir + stale).c_str());
        std::string failure = kind == SoundServerKind::PulseAudio ? StartPulseAudio() : StartPipeWire();
        if (failure.empty() && !WaitFor([&] { return DefaultSinkIsTest(); }))
            failure = std::string(SoundServerName(kind)) + " did not offer the sink 'test' within 10 s (logs in " +
                      dir + ")";
        if (!failure.empty())
            Stop();
        return failure;
    }

    // Makes the server's folders and points this process at its runtime folder,
    // before it runs (a client may start first); Start does it when not done.
    // A server started again (after Stop) uses the same folders and sockets.
    bool Prepare()
    {
        if (!dir.empty())
            return true;
        char pattern[] = "/tmp/velorin-sound-XXXXXX";
        if (!mkdtemp(pattern))
            return false;
        dir = pattern;
        for (const char *sub : {"/xdg", "/home", "/config", "/state"})
            mkdir((dir + sub).c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", (dir + "/xdg").c_str(), 1);
        unsetenv("PULSE_SERVER");
        return true;
    }

    // Ends every process of the server at once, as a crash (or `kill -9`) does:
    // its sockets stay behind in the runtime folder.
    void Kill()
    {
        for (pid_t pid : pids)
            kill(pid, SIGKILL);
        for (pid_t pid : pids)
            waitpid(pid, nullptr, 0);
        pids.clear();
    }

    void Stop()
    {
        for (auto pid = pids.rbegin(); pid != pids.rend(); ++pid)
            kill(*pid, SIGTERM);
        for (auto pid = pids.rbegin(); pid != pids.rend(); ++pid) {
            bool gone = WaitFor([&] { return waitpid(*pid, nullptr, WNOHANG) == *pid; }, 3);
            if (!gone) {
                kill(*pid, SIGKILL);
                waitpid(*pid, nullptr, 0);
            }
        }
        pids.clear();
    }

    // The process that moves the clients' sound to the sink (PulseAudio) or
    // drives the graph (PipeWire).
    pid_t MainPid() const { return pids.empty() ? 0 : pids.front(); }

    const SoundServerKind kind;
    std::string dir; // runtime, configuration and logs
    // Extra settings for pipewire-pulse (pipewire-pulse.conf syntax), set before
    // Start: benchmarks compare its quantum limits.
    std::string pipewirePulseConf;
    std::vector<pid_t> pids;

private:
    template <typename Condition> static bool WaitFor(Condition done, double seconds = 10)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    bool Exists(const std::string &path) const { return access(path.c_str(), F_OK) == 0; }

    bool DefaultSinkIsTest() const
    {
        FILE *info = popen("pactl info 2>/dev/null", "r");
        if (!info)
            return false;
        char line[512];
        bool found = false;
        while (fgets(line, sizeof line, info))
            found |= std::string(line) == "Default Sink: test\n";
        pclose(info);
        return found;
    }

    // Empty, or why the program could not be started.
    std::string Spawn(const std::vector<std::string> &arguments, const std::string &log)
    {
        pid_t parent = getpid();
        pid_t pid = fork();
        if (pid < 0)
            return "fork failed";
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM); // the test crashed: its servers go too
            if (getppid() != parent)
                _exit(1);
            int out = open((dir + "/" + log).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int none = open("/dev/null", O_RDONLY);
            dup2(none, 0);
            dup2(out, 1);
            dup2(out, 2);
            // Nothing of a desktop session: no bus, no user configuration.
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            unsetenv("PIPEWIRE_REMOTE");
            setenv("HOME", (dir + "/home").c_str(), 1);
            setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
            setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
            std::vector<char *> argv;
            for (const std::string &argument : arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        pids.push_back(pid);
        return "";
    }

    std::string StartPulseAudio()
    {
        std::string failure = Spawn({"pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
                                     "--load=module-native-protocol-unix auth-anonymous=1",
                                     "--load=module-null-sink sink_name=test", "--load=module-always-sink"},
                                    "pulseaudio.log");
        if (!failure.empty())
            return failure;
        if (!WaitFor([&] { return Exists(dir + "/xdg/pulse/native"); }))
            return "pulseaudio did not open its socket within 10 s (log: " + dir + "/pulseaudio.log)";
        // PulseAudio keeps its main thread, which moves the clients' sound to
        // the sink, out of real time; give it what a quiet desktop gives it, so
        // that a gap in a recording is the client's, not this busy machine's.
        // (PipeWire raises its own data threads where the system allows it.)
        sched_param param{};
        param.sched_priority = 10;
        sched_setscheduler(MainPid(), SCHED_FIFO, &param);
        return "";
    }

    void Write(const std::string &path, const std::string &text)
    {
        std::filesystem::create_directories(std::filesystem::path(dir + path).parent_path());
        std::ofstream(dir + path) << text;
    }

    std::string StartPipeWire()
    {
        Write("/config/pipewire/pipewire.conf.d/50-null-sink.conf",
              "context.objects = [\n"
              "  { factory = adapter\n"
              "    args = { factory.name = support.null-audio-sink node.name = \"test\"\n"
              "             media.class = Audio/Sink object.linger = true audio.position = [ FL FR ] } }\n"
              "]\n");
        // WirePlumber without D-Bus: no device reservation, no portal, no
        // Bluetooth (the file names sort before Debian's 90-).
        Write("/config/wireplumber/main.lua.d/51-headless.lua",
              "alsa_monitor.properties[\"alsa.reserve\"] = false\n"
              "default_access.properties[\"enable-flatpak-portal\"] = false\n");
        Write("/config/wireplumber/bluetooth.lua.d/51-headless.lua", "bluez_monitor.enabled = false\n");
        if (!pipewirePulseConf.empty())
            Write("/config/pipewire/pipewire-pulse.conf.d/50-extra.conf", pipewirePulseConf);
        std::string failure = Spawn({"pipewire"}, "pipewire.log");
        if (!failure.empty())
            return failure;
        if (!WaitFor([&] { return Exists(dir + "/xdg/pipewire-0"); }))
            return "pipewire did not open its socket within 10 s (log: " + dir + "/pipewire.log)";
        // Made before pipewire-pulse starts: else it races a client polling for
        // the socket over who creates the directory, and exits.
        mkdir((dir + "/xdg/pulse").c_str(), 0700);
        failure = Spawn({"pipewire-pulse"}, "pipewire-pulse.log");
        if (failure.empty())
            failure = Spawn({"wireplumber"}, "wireplumber.log"); // links the streams to the sink
        return failure;
    }
};

#endif
