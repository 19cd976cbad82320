// From a key going down in the X server to the blue key on the screen: the real
// main window in this process on a private Xvfb (Qt's xcb platform, no window
// manager), Q pressed and released through XTEST from a second X connection,
// and the screen read straight from Xvfb's frame buffer file by a thread that
// watches one pixel of the C4 key until it turns blue (and white again after
// the release). MIDI goes to the layer's recording test devices.
//
// With --flood, a MIDI keyboard floods the program through JACK at the same
// time (note-on/note-off pairs over C2..B3, left of the watched key), so the
// key's drawing waits behind the flood's messages and their drawing.
//
// Usage: bench_keypixels [presses] [--flood [messages-per-second]]   (default 100; 10,000/s)
#include <atomic>
#include <thread>

#include "bench/framebuffer.h"
#include "bench/jack_flood.h"
#include "bench/processes.h"
#include "tests/support/jack_server.h"

#include <QWidget>

#include "bench/xtest.h" // after Qt's headers

namespace {

const uint32_t BluePixel = 0x0000FF, WhitePixel = 0xFFFFFF;

// Watches one pixel of the screen on a thread of its own, so that the
// program's loop runs undisturbed while it waits.
class PixelWatch {
public:
    PixelWatch(const bench::Framebuffer &screen, int x, int y) : screen(screen), x(x), y(y)
    {
        thread = std::thread([this] { Run(); });
    }
    ~PixelWatch()
    {
        stop = true;
        thread.join();
    }

    // From now, the moment the pixel shows colour (ns of the steady clock).
    void Arm(uint32_t colour)
    {
        seenAt = 0;
        wanted = colour;
        armed = true;
    }
    int64_t SeenAt() const { return seenAt; }

private:
    void Run()
    {
        while (!stop) {
            if (armed && screen.At(x, y) == wanted) {
                seenAt = flood::NowNs();
                armed = false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }

    const bench::Framebuffer &screen;
    int x, y;
    std::atomic<bool> stop{false}, armed{false};
    std::atomic<uint32_t> wanted{0};
    std::atomic<int64_t> seenAt{0};
    std::thread thread;
};

void Quiet(const char *)
{
}

void ToStandardError(const char *text)
{
    fprintf(stderr, "jack: %s\n", text);
}

} // namespace

int main(int argc, char **argv)
{
    int presses = 100;
    double rate = 0; // no flood
    for (int i = 1; i < argc; i++) {
        if (std::string(argv[i]) == "--flood")
            rate = i + 1 < argc && atof(argv[i + 1]) > 0 ? atof(argv[++i]) : 10000;
        else
            presses = std::max(4, atoi(argv[i]));
    }

    // A JACK client the server dropped (too slow on a loaded machine) must not end the run.
    signal(SIGPIPE, SIG_IGN);
    char pattern[] = "/tmp/velorin-keypixels.XXXXXX";
    std::string fbdir = mkdtemp(pattern) ? pattern : "";
    std::string display;
    pid_t xvfb = fbdir.empty() ? 0 : bench::StartXvfb(display, fbdir);
    bench::Framebuffer screen;
    if (!xvfb || !screen.Open(fbdir + "/Xvfb_screen0")) {
        fprintf(stderr, "bench_keypixels: Xvfb did not start (is it installed? scripts/deps.sh test)\n");
        bench::Stop(xvfb);
        return 1;
    }
    bench::XTest user;
    if (!user.Open(display) || !bench::PrepareOffscreen(1280, 1024)) {
        fprintf(stderr, "bench_keypixels: no XTEST (libxtst6) or no X connection\n");
        bench::Stop(xvfb);
        return 1;
    }

    // The server's name is set for this process before any thread starts.
    TestJackServer server;
    if (rate > 0) {
        jack_set_error_function(Quiet); // the probes' failed connections while the server starts
        std::string error = server.Start();
        jack_set_error_function(ToStandardError);
        flood::ThePeer.noteCount = 24; // C2..B3: the watched C4 is the user's alone
        if (error.empty())
            error = flood::StartPeer((long)(rate * (presses * 0.2 + 30)), rate);
        if (!error.empty()) {
            fprintf(stderr, "bench_keypixels: %s\n", error.c_str());
            bench::Stop(xvfb);
            return 1;
        }
    }
    TestMidiSetup devices;
    devices.systemInputs = rate > 0;
    UseTestMidiDevices(devices);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", display.c_str(), 1);
    int status = 1;
    {
        QApplication app(argc, argv);
        InitializeWindowing();
        Instance = ProgramInstance();
        if (!CreateMainWindow() || !bench::PumpUntil([] { return FirstPaint == 0; }) ||
            (rate > 0 && !flood::ConnectProgram())) {
            fprintf(stderr, "bench_keypixels: the program did not start%s\n", rate > 0 ? " or connect" : "");
        } else {
            // No window manager: the key focus follows the pointer, so put it on the window.
            user.MoveTo(640, 300);
            bench::PumpFor(300);
            QPoint probe = ClientWidgetOf(MainWindow)
                               ->mapToGlobal(QPoint(KeyboardLeft + 14 * WhiteKeyWidth + WhiteKeyWidth / 2,
                                                    KeyboardTop + 130));
            PixelWatch watch(screen, probe.x(), probe.y());
            unsigned int q = user.KeyCode(XK_q);
            if (rate > 0)
                flood::ThePeer.startNs = flood::NowNs();
            double cpuStart = flood::CpuSeconds(), wallStart = bench::Now();
            std::vector<double> down, up;
            int missed = 0;
            for (int i = 0; i < presses; ++i) {
                for (bool press : {true, false}) {
                    watch.Arm(press ? BluePixel : WhitePixel);
                    int64_t t0 = flood::NowNs();
                    user.Key(q, press);
                    if (bench::RunLoopUntil([&] { return watch.SeenAt() != 0; }, 2))
                        (press ? down : up).push_back((watch.SeenAt() - t0) / 1000.0);
                    else
                        ++missed;
                    bench::RunLoopUntil([] { return false; }, press ? 0.03 : 0.02 + 0.001 * (i % 40));
                }
            }
            double cpu = flood::CpuSeconds() - cpuStart, wall = bench::Now() - wallStart;
            if (rate > 0)
                flood::ThePeer.total = flood::ThePeer.sent.load();
            printf("Key to pixels through X (Xvfb %s, XTEST, screen read from Xvfb's frame buffer), %d presses of "
                   "Q, the C4 key watched\n",
                   display.c_str(), presses);
            if (rate > 0)
                printf("while a MIDI keyboard floods the program through JACK: %.0f messages/s over C2..B3, %ld "
                       "sent\n",
                       rate, flood::ThePeer.sent.load());
            printf("\n");
            bench::PrintFigure("X key press to the key blue on screen", down, "goal p99 <= 16700 us");
            bench::PrintFigure("X key release to the key white again", up, "");
            printf("  CPU of this process over the presses: %.0f %% of a core\n", 100 * cpu / wall);
            if (missed)
                printf("  %d changes never reached the screen within 2 s\n", missed);
            status = missed ? 1 : 0;
        }
    }
    if (rate > 0) {
        jack_client_close(flood::ThePeer.client);
        server.Stop();
    }
    user.Close();
    bench::Stop(xvfb);
    system(("rm -rf '" + fbdir + "'").c_str());
    return status;
}
