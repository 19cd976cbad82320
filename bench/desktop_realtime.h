// Real-time scheduling for a normal user as a desktop grants it: rtkit-daemon on
// a system bus, asking polkitd whether the user may have it. The benchmark runs
// them privately (started as root): a dbus-daemon of the system type listening in
// a directory of its own (clients find it through DBUS_SYSTEM_BUS_ADDRESS, so the
// machine's own bus, if any, is not touched), and polkitd in a mount namespace of
// its own, where a rule grants rtkit's actions to the benchmark's user. On a
// desktop the user's logind session is what polkit allows rtkit for; here there
// is no session, and polkit refuses anyone outside one.
#ifndef VELORIN_BENCH_DESKTOP_REALTIME_H
#define VELORIN_BENCH_DESKTOP_REALTIME_H

#include <dbus/dbus.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/processes.h"

namespace bench {

struct DesktopRealtime {
    std::string dir, address;
    pid_t bus = 0, polkit = 0, rtkit = 0;
};

inline bool WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream file(path);
    file << text;
    return bool(file);
}

// Whether `name` has an owner on the bus at `address`.
inline bool NameOwned(const std::string &address, const char *name)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *bus = dbus_connection_open_private(address.c_str(), &error);
    bool owned = false;
    if (bus && dbus_bus_register(bus, &error))
        owned = dbus_bus_name_has_owner(bus, name, &error);
    dbus_error_free(&error);
    if (bus) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }
    return owned;
}

inline bool WaitForName(const std::string &address, const char *name)
{
    for (double until = Now() + 10; Now() < until; Sleep(0.05))
        if (NameOwned(address, name))
            return true;
    return false;
}

inline void StopDesktopRealtime(DesktopRealtime &desktop)
{
    Stop(desktop.rtkit);
    Stop(desktop.polkit);
    Stop(desktop.bus);
    desktop.rtkit = desktop.polkit = desktop.bus = 0;
    if (!desktop.dir.empty() && system(("rm -rf '" + desktop.dir + "'").c_str()) != 0)
        fprintf(stderr, "bench: could not remove %s\n", desktop.dir.c_str());
    desktop.dir.clear();
}

// Starts the bus, polkitd and rtkit-daemon for `user`; false (nothing left
// running) when one of them is missing or does not come up.
inline bool StartDesktopRealtime(DesktopRealtime &desktop, const std::string &user)
{
    const char *polkitd = "/usr/lib/polkit-1/polkitd", *rtkitd = "/usr/libexec/rtkit-daemon";
    if (!Exists(polkitd) || !Exists(rtkitd))
        return false;
    char pattern[] = "/tmp/velorin-desktop.XXXXXX";
    if (!mkdtemp(pattern))
        return false;
    desktop.dir = pattern;
    chmod(pattern, 0755); // the user connects to the bus's socket in it
    std::string socket = desktop.dir + "/system_bus_socket", rules = desktop.dir + "/rules.d";
    desktop.address = "unix:path=" + socket;
    mkdir(rules.c_str(), 0755);
    // The system bus's own policy: nobody owns a name or calls a method unless a
    // service's file in system.d allows it (rtkit's and polkit's do).
    bool written =
        WriteFile(desktop.dir + "/system.conf",
                  "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig>\n  <type>system</type>\n  <auth>EXTERNAL</auth>\n"
                  "  <listen>" + desktop.address + "</listen>\n"
                  "  <policy context=\"default\">\n    <allow user=\"*\"/>\n    <deny own=\"*\"/>\n"
                  "    <deny send_type=\"method_call\"/>\n    <allow send_type=\"signal\"/>\n"
                  "    <allow send_requested_reply=\"true\" send_type=\"method_return\"/>\n"
                  "    <allow send_requested_reply=\"true\" send_type=\"error\"/>\n"
                  "    <allow receive_type=\"method_call\"/>\n    <allow receive_type=\"method_return\"/>\n"
                  "    <allow receive_type=\"error\"/>\n    <allow receive_type=\"signal\"/>\n"
                  "    <allow send_destination=\"org.freedesktop.DBus\" send_interface=\"org.freedesktop.DBus\"/>\n"
                  "    <allow send_destination=\"org.freedesktop.DBus\""
                  " send_interface=\"org.freedesktop.DBus.Properties\"/>\n  </policy>\n"
                  "  <includedir>/usr/share/dbus-1/system.d</includedir>\n"
                  "  <includedir>/etc/dbus-1/system.d</includedir>\n</busconfig>\n") &&
        WriteFile(rules + "/50-velorin-bench.rules",
                  "polkit.addRule(function(action, subject) {\n"
                  "    if (action.id.indexOf(\"org.freedesktop.RealtimeKit1.\") == 0 && subject.user == \"" + user +
                      "\")\n        return polkit.Result.YES;\n});\n");
    if (!written) {
        StopDesktopRealtime(desktop);
        return false;
    }
    chmod((rules + "/50-velorin-bench.rules").c_str(), 0644);
    std::string env = "DBUS_SYSTEM_BUS_ADDRESS=" + desktop.address;
    desktop.bus = Spawn({"dbus-daemon", "--config-file=" + desktop.dir + "/system.conf", "--nofork", "--nosyslog"}, {},
                        desktop.dir + "/dbus.log");
    for (double until = Now() + 10; desktop.bus && !Exists(socket) && Now() < until;)
        Sleep(0.02);
    if (desktop.bus && Exists(socket))
        desktop.polkit = Spawn({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                "mount --bind '" + rules + "' /etc/polkit-1/rules.d && exec " + polkitd + " --no-debug"},
                               {env}, desktop.dir + "/polkitd.log");
    if (desktop.polkit && WaitForName(desktop.address, "org.freedesktop.PolicyKit1"))
        // Its own log: with --stderr into a file it kills itself on the file size
        // limit it sets, so it logs to syslog only.
        desktop.rtkit = Spawn({rtkitd}, {env}, "/dev/null");
    if (!desktop.rtkit || !WaitForName(desktop.address, "org.freedesktop.RealtimeKit1")) {
        fprintf(stderr, "bench: the private system bus, polkitd or rtkit-daemon did not start (logs in %s)\n",
                desktop.dir.c_str());
        Stop(desktop.rtkit);
        Stop(desktop.polkit);
        Stop(desktop.bus);
        desktop = DesktopRealtime();
        return false;
    }
    return true;
}

struct ThreadState {
    std::string name;
    int policy = 0, priority = 0; // SCHED_FIFO 1, SCHED_RR 2
    double waitedMs = 0;          // on a run queue, ready but not running, since it started
};

// The threads of `pid`, by thread id, from /proc: /proc/<pid>/task/<tid>/stat
// gives the name, rt_priority (field 40) and policy (41); schedstat the time
// spent waiting for a processor (in a virtual machine, a wait that spans a
// moment the host held the processor back counts that moment too).
inline std::map<pid_t, ThreadState> Threads(pid_t pid)
{
    std::map<pid_t, ThreadState> threads;
    std::string base = "/proc/" + std::to_string(pid) + "/task";
    DIR *tasks = opendir(base.c_str());
    if (!tasks)
        return threads;
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream file(base + "/" + entry->d_name + "/stat"), sched(base + "/" + entry->d_name + "/schedstat");
        std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        size_t open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream fields(stat.substr(close + 2));
        std::vector<std::string> field;
        for (std::string f; fields >> f;)
            field.push_back(f);
        if (field.size() < 39)
            continue;
        ThreadState &thread = threads[atoi(entry->d_name)];
        thread.name = stat.substr(open + 1, close - open - 1);
        thread.priority = atoi(field[37].c_str());
        thread.policy = atoi(field[38].c_str());
        double ran = 0, waited = 0;
        if (sched >> ran >> waited)
            thread.waitedMs = waited / 1e6;
    }
    closedir(tasks);
    return threads;
}

// Each thread of a process that runs real-time or is named `audio`: its policy and
// priority and its wait for a processor since `before` ("\"null-sink\" RR 5,
// waited 0.3 ms").
inline std::string DescribeThreads(const std::map<pid_t, ThreadState> &before, const std::map<pid_t, ThreadState> &now,
                                   const std::string &audio)
{
    std::string found;
    char text[256];
    for (const auto &[tid, thread] : now) {
        bool realtime = thread.policy == 1 || thread.policy == 2;
        if (!realtime && thread.name != audio)
            continue;
        auto earlier = before.find(tid);
        double waited = thread.waitedMs - (earlier != before.end() ? earlier->second.waitedMs : 0);
        snprintf(text, sizeof text, "%s\"%s\" %s %d, waited %.1f ms", found.empty() ? "" : "; ", thread.name.c_str(),
                 thread.policy == 1 ? "FIFO" : thread.policy == 2 ? "RR" : "normal", thread.priority, waited);
        found += text;
    }
    return found.empty() ? "no real-time thread" : found;
}

} // namespace bench

#endif
