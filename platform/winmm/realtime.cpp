// Real-time scheduling for an audio thread the desktop's way: a normal user may
// not ask the kernel for SCHED_FIFO, but a desktop runs RealtimeKit (rtkit) on
// the system bus, which grants it to the threads of the user's session within
// limits of its own (the sound servers get theirs the same way). rtkit demands
// that the process has first capped the processor time a real-time thread may
// take without sleeping (RLIMIT_RTTIME), so that a runaway thread is killed
// instead of freezing the machine.
//
// libdbus, because PulseAudio's client library already loads it. Every call has
// a short timeout: a missing bus fails at connect, a missing rtkit at once with
// an error from the bus, and a bus that does not answer within the timeout is
// given up on. The request runs on a thread of its own, so that neither the audio
// thread nor the program's start waits for the bus.
#include "winmm/winmm_private.h"

#include <dbus/dbus.h>

#include <sys/resource.h>
#include <errno.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

const char *const Service = "org.freedesktop.RealtimeKit1";
const char *const ObjectPath = "/org/freedesktop/RealtimeKit1";
const int TimeoutMs = 2000;

// Sends `call` and waits for its reply; null on any error.
DBusMessage *Call(DBusConnection *bus, DBusMessage *call)
{
    if (!call)
        return nullptr;
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(bus, call, TimeoutMs, &error);
    dbus_message_unref(call);
    dbus_error_free(&error);
    return reply;
}

// A private connection to the system bus, registered with it. Opened by address
// rather than through dbus_bus_get, whose registration waits the library's
// default 25 s and whose connection ends the process when the bus goes away.
DBusConnection *OpenSystemBus()
{
    const char *address = getenv("DBUS_SYSTEM_BUS_ADDRESS");
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *bus =
        dbus_connection_open_private(address && *address ? address : "unix:path=/run/dbus/system_bus_socket", &error);
    dbus_error_free(&error);
    if (!bus)
        return nullptr;
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    DBusMessage *hello = Call(bus, dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                                "org.freedesktop.DBus", "Hello"));
    if (!hello) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return nullptr;
    }
    dbus_message_unref(hello);
    return bus;
}

// One of rtkit's integer properties, or `fallback` when it cannot be read.
int64_t Property(DBusConnection *bus, const char *name, int64_t fallback)
{
    DBusMessage *call = dbus_message_new_method_call(Service, ObjectPath, "org.freedesktop.DBus.Properties", "Get");
    if (!call)
        return fallback;
    const char *interface = Service;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    DBusMessage *reply = Call(bus, call);
    if (!reply)
        return fallback;
    int64_t value = fallback;
    DBusMessageIter args, variant;
    if (dbus_message_iter_init(reply, &args) && dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&args, &variant);
        DBusBasicValue basic;
        switch (dbus_message_iter_get_arg_type(&variant)) {
        case DBUS_TYPE_INT32:
            dbus_message_iter_get_basic(&variant, &basic);
            value = basic.i32;
            break;
        case DBUS_TYPE_UINT32:
            dbus_message_iter_get_basic(&variant, &basic);
            value = basic.u32;
            break;
        case DBUS_TYPE_INT64:
            dbus_message_iter_get_basic(&variant, &basic);
            value = basic.i64;
            break;
        }
    }
    dbus_message_unref(reply);
    return value;
}

// rtkit refuses a process whose real-time time limit is above its maximum or unset.
bool LimitRealtimeTime(int64_t maxUsec)
{
    if (maxUsec <= 0)
        return false;
    rlimit limit;
    if (getrlimit(RLIMIT_RTTIME, &limit) != 0)
        return false;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max <= (rlim_t)maxUsec)
        return true;
    limit.rlim_max = (rlim_t)maxUsec;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > limit.rlim_max)
        limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_RTTIME, &limit) == 0;
}

bool MakeRealtime(DBusConnection *bus, pid_t thread, int priority)
{
    // rtkit's own defaults, should a property not be readable.
    int64_t maxPriority = Property(bus, "MaxRealtimePriority", 20);
    int64_t maxUsec = Property(bus, "RTTimeUSecMax", 200000);
    if (maxPriority < 1 || !LimitRealtimeTime(maxUsec))
        return false;
    dbus_uint64_t id = (dbus_uint64_t)thread;
    dbus_uint32_t asked = (dbus_uint32_t)std::max(1, (int)std::min<int64_t>(priority, maxPriority));
    DBusMessage *call = dbus_message_new_method_call(Service, ObjectPath, Service, "MakeThreadRealtime");
    if (!call)
        return false;
    dbus_message_append_args(call, DBUS_TYPE_UINT64, &id, DBUS_TYPE_UINT32, &asked, DBUS_TYPE_INVALID);
    DBusMessage *reply = Call(bus, call);
    if (!reply)
        return false;
    dbus_message_unref(reply);
    return true;
}

bool MakeHighPriority(DBusConnection *bus, pid_t thread, int nice)
{
    int64_t minNice = Property(bus, "MinNiceLevel", -15);
    dbus_uint64_t id = (dbus_uint64_t)thread;
    dbus_int32_t asked = (dbus_int32_t)std::max<int64_t>(nice, minNice);
    DBusMessage *call = dbus_message_new_method_call(Service, ObjectPath, Service, "MakeThreadHighPriority");
    if (!call)
        return false;
    dbus_message_append_args(call, DBUS_TYPE_UINT64, &id, DBUS_TYPE_INT32, &asked, DBUS_TYPE_INVALID);
    DBusMessage *reply = Call(bus, call);
    if (!reply)
        return false;
    dbus_message_unref(reply);
    return true;
}

// One request on a connection of its own, closed after it.
template <typename Request>
bool AskRealtimeKit(Request request)
{
    DBusConnection *bus = OpenSystemBus();
    if (!bus)
        return false;
    bool granted = request(bus);
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return granted;
}

} // namespace

bool MakeThreadHighPriorityByRealtimeKit(pid_t thread, int nice)
{
    return AskRealtimeKit([&](DBusConnection *bus) { return MakeHighPriority(bus, thread, nice); });
}

void RequestHigherPriorityForThisThread(int nice)
{
    // A real-time thread is ahead of them all already; rtkit would make it an ordinary one.
    if (sched_getscheduler(0) != SCHED_OTHER)
        return;
    pid_t thread = (pid_t)syscall(SYS_gettid);
    errno = 0;
    int now = getpriority(PRIO_PROCESS, (id_t)thread);
    if (errno == 0 && now <= nice)
        return;
    // Allowed to the process itself with CAP_SYS_NICE or a RLIMIT_NICE that reaches it.
    if (setpriority(PRIO_PROCESS, (id_t)thread, nice) == 0)
        return;
    std::thread([thread, nice] { MakeThreadHighPriorityByRealtimeKit(thread, nice); }).detach();
}

bool MakeThreadRealtimeByRealtimeKit(pid_t thread, int priority)
{
    return AskRealtimeKit([&](DBusConnection *bus) { return MakeRealtime(bus, thread, priority); });
}

void RequestRealtimeForThisThread(int priority)
{
    pid_t thread = (pid_t)syscall(SYS_gettid);
    // Detached: it holds nothing of its caller, and a bus that hangs must not
    // hold up closing the stream either.
    std::thread([thread, priority] { MakeThreadRealtimeByRealtimeKit(thread, priority); }).detach();
}
