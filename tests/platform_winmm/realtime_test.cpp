// Real-time scheduling through rtkit: what the request does with no bus, with a
// bus but no rtkit, and against a stand-in rtkit on a private bus that reports its
// limits, records what it was asked and grants or refuses.
#include <gtest/gtest.h>

#include <dbus/dbus.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "winmm/winmm_private.h"

namespace {

// A session-type dbus-daemon of the test's own (any name may be owned on it),
// set as this process's system bus.
struct PrivateBus {
    // Stays 0 if pipe() fails and becomes -1 if fork() fails. The destructor signals only a
    // positive pid, because kill() takes 0 as the whole process group and -1 as every process it
    // may signal.
    pid_t pid = 0;
    // Empty when the daemon could not be started; the tests check this and skip.
    std::string address;

    PrivateBus()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            // The daemon prints its address to descriptor 1, which is now the pipe. --nofork keeps
            // it under the pid known here, so that the destructor can stop and reap it.
            dup2(fds[1], 1);
            close(fds[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=1",
                   (char *)nullptr);
            _exit(127);
        }
        // Without this the parent would itself hold the write end open, and the read below would
        // never see end of file when the exec fails.
        close(fds[1]);
        char line[512] = {};
        // Waits until the daemon has printed its address. One byte of the zeroed buffer is held
        // back, so the text stays terminated.
        ssize_t n = read(fds[0], line, sizeof line - 1);
        close(fds[0]);
        if (n > 0 && line[n - 1] == '\n')
            line[n - 1] = 0;
        address = n > 0 ? line : "";
        // The destructor does not restore the variable, so each test sets the address it needs.
        if (!address.empty())
            setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
    }
    ~PrivateBus()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Answers rtkit's properties and MakeThreadRealtime from a thread of its own.
struct FakeRealtimeKit {
    // The limits and grant are plain fields: set them before Start, whose new thread then reads
    // them without a lock.
    int maxPriority = 5;
    int minNice = -15;
    long long maxUsec = 50000;
    bool grant = true;
    std::atomic<bool> stop{false}, ready{false};
    // -1 means that nothing was asked yet. askedNice starts at 0 instead, since -1 is a valid nice
    // level.
    std::atomic<long long> askedThread{-1};
    std::atomic<int> askedPriority{-1};
    std::atomic<int> askedNice{0};
    std::thread loop;

    void Start(const std::string &address)
    {
        loop = std::thread([this, address] { Serve(address); });
        // Waits up to 500 times 10 ms, 5 seconds, for the name to be owned, so that a request does
        // not arrive before there is anyone to answer it.
        for (int i = 0; i < 500 && !ready; i++)
            usleep(10000);
    }
    ~FakeRealtimeKit()
    {
        // Serve looks at stop between reads of at most 20 ms, so the join is short. It is needed
        // because destroying a joinable std::thread ends the process.
        stop = true;
        if (loop.joinable())
            loop.join();
    }

    void Serve(const std::string &address)
    {
        DBusError error;
        dbus_error_init(&error);
        // A private connection is not shared with other libdbus users in this process, and libdbus
        // lets only private ones be closed as below. It must also be registered by hand before it
        // can request a name.
        DBusConnection *bus = dbus_connection_open_private(address.c_str(), &error);
        if (!bus || !dbus_bus_register(bus, &error) ||
            dbus_bus_request_name(bus, "org.freedesktop.RealtimeKit1", 0, &error) !=
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            dbus_error_free(&error);
            // Set on failure too, so that Start returns at once; the test's own expectations then
            // fail.
            ready = true;
            return;
        }
        ready = true;
        while (!stop && dbus_connection_read_write(bus, 20))
            while (DBusMessage *message = dbus_connection_pop_message(bus)) {
                Answer(bus, message);
                dbus_message_unref(message);
            }
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
    }

    void Answer(DBusConnection *bus, DBusMessage *message)
    {
        DBusMessage *reply = nullptr;
        if (dbus_message_is_method_call(message, "org.freedesktop.DBus.Properties", "Get")) {
            const char *interface = "", *name = "";
            dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                  DBUS_TYPE_INVALID);
            reply = dbus_message_new_method_return(message);
            // A property value travels inside a variant, whose signature must match the type
            // appended: "i" for 32 bits, "x" for 64. A name not tested for below is answered with
            // maxPriority.
            DBusMessageIter args, variant;
            dbus_message_iter_init_append(reply, &args);
            if (std::string(name) == "MinNiceLevel") {
                dbus_int32_t value = minNice;
                dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "i", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &value);
            } else if (std::string(name) == "RTTimeUSecMax") {
                dbus_int64_t value = maxUsec;
                dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "x", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &value);
            } else {
                dbus_int32_t value = maxPriority;
                dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "i", &variant);
                dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &value);
            }
            dbus_message_iter_close_container(&args, &variant);
        } else if (dbus_message_is_method_call(message, "org.freedesktop.RealtimeKit1", "MakeThreadRealtime")) {
            dbus_uint64_t thread = 0;
            dbus_uint32_t priority = 0;
            dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &priority,
                                  DBUS_TYPE_INVALID);
            // Recorded before the reply is sent and whatever grant says, so a test can check the
            // values once its request returns, even a refused one.
            askedThread = (long long)thread;
            askedPriority = (int)priority;
            reply = grant ? dbus_message_new_method_return(message)
                          : dbus_message_new_error(message, DBUS_ERROR_ACCESS_DENIED, "Operation not permitted");
        } else if (dbus_message_is_method_call(message, "org.freedesktop.RealtimeKit1", "MakeThreadHighPriority")) {
            dbus_uint64_t thread = 0;
            dbus_int32_t nice = 0;
            dbus_message_get_args(message, nullptr, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_INT32, &nice,
                                  DBUS_TYPE_INVALID);
            askedThread = (long long)thread;
            askedNice = (int)nice;
            reply = grant ? dbus_message_new_method_return(message)
                          : dbus_message_new_error(message, DBUS_ERROR_ACCESS_DENIED, "Operation not permitted");
        } else if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL)
            reply = dbus_message_new_error(message, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
        if (reply) {
            // libdbus holds its own reference to a message it has queued, so the one made here is
            // dropped. Signals leave reply null and get no answer.
            dbus_connection_send(bus, reply, nullptr);
            dbus_message_unref(reply);
        }
    }
};

pid_t ThisThread()
{
    // The kernel's thread id, which is what rtkit expects, not a pthread_t.
    return (pid_t)syscall(SYS_gettid);
}

} // namespace

TEST(Realtime, WithoutASystemBusItIsRefusedAndTheRequestDoesNotCrash)
{
    // A well-formed address with no socket behind it; the later one cannot even be parsed.
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/velorin/system_bus_socket", 1);
    EXPECT_FALSE(MakeThreadRealtimeByRealtimeKit(ThisThread(), 20));
    RequestRealtimeForThisThread(20);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "not an address", 1);
    EXPECT_FALSE(MakeThreadRealtimeByRealtimeKit(ThisThread(), 20));
}

TEST(Realtime, ABusWithoutRealtimeKitRefuses)
{
    PrivateBus bus;
    if (bus.address.empty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    EXPECT_FALSE(MakeThreadRealtimeByRealtimeKit(ThisThread(), 20));
}

// The priority asked for stays within rtkit's maximum, and the process's
// real-time time limit is lowered to rtkit's before it asks, as rtkit demands.
TEST(Realtime, AsksRealtimeKitWithinItsLimits)
{
    // The smaller of wanted and maxPriority must be asked: 20 against a maximum of 5 gives 5,
    // against 99 stays 20.
    struct Case {
        int maxPriority, wanted, asked;
        bool grant;
    } cases[] = {{5, 20, 5, true}, {99, 20, 20, true}, {20, 20, 20, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("max " + std::to_string(c.maxPriority) + (c.grant ? ", granted" : ", refused"));
        PrivateBus bus;
        if (bus.address.empty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        FakeRealtimeKit rtkit;
        rtkit.maxPriority = c.maxPriority;
        rtkit.grant = c.grant;
        rtkit.Start(bus.address);
        EXPECT_EQ(c.grant, MakeThreadRealtimeByRealtimeKit(ThisThread(), c.wanted));
        EXPECT_EQ(ThisThread(), rtkit.askedThread.load());
        EXPECT_EQ(c.asked, rtkit.askedPriority.load());
        rlimit limit;
        ASSERT_EQ(0, getrlimit(RLIMIT_RTTIME, &limit));
        // At most, not equal: an unprivileged process cannot raise a hard limit again, so it may
        // already be low from an earlier case.
        EXPECT_LE(limit.rlim_max, (rlim_t)rtkit.maxUsec);
        EXPECT_LE(limit.rlim_cur, limit.rlim_max);
    }
}

// A nice level below 0 is asked of rtkit no lower than its MinNiceLevel.
TEST(Realtime, AsksRealtimeKitForAHigherPriorityWithinItsLimit)
{
    // Lower nice levels mean higher priority, so the larger number is the one asked: -10 against a
    // minimum of -5 gives -5, against -15 stays -10.
    struct Case {
        int minNice, wanted, asked;
        bool grant;
    } cases[] = {{-15, -10, -10, true}, {-5, -10, -5, true}, {-15, -10, -10, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE("min " + std::to_string(c.minNice) + (c.grant ? ", granted" : ", refused"));
        PrivateBus bus;
        if (bus.address.empty())
            GTEST_SKIP() << "dbus-daemon is not installed";
        FakeRealtimeKit rtkit;
        rtkit.minNice = c.minNice;
        rtkit.grant = c.grant;
        rtkit.Start(bus.address);
        EXPECT_EQ(c.grant, MakeThreadHighPriorityByRealtimeKit(ThisThread(), c.wanted));
        EXPECT_EQ(ThisThread(), rtkit.askedThread.load());
        EXPECT_EQ(c.asked, rtkit.askedNice.load());
    }
}
