// The layer copies into the window only what changed since the last copy and
// hands only that to the screen. A user must never see the difference: long
// random sessions (keys, MIDI notes, chords, scales, panels, the reading test,
// resizes) are played twice, in two processes, once drawn that way and once
// plainly, and the window on screen must be the same after every step.
#include "tests/display/program_fixture.h"
#include "tests/session/random_session.h"

#include <QHashFunctions>
#include <QProcess>

#include <fstream>
#include <thread>
#include <random>
#include <sstream>

using namespace program_test;

namespace {

// Set by the comparing test for the worker it starts.
const char *const SeedVariable = "VELORIN_DRAWING_SEED";
const char *const PlainVariable = "VELORIN_DRAWING_PLAIN";
const char *const OutVariable = "VELORIN_DRAWING_OUT";
const char *const DumpVariable = "VELORIN_DRAWING_DUMP"; // step whose picture is saved beside the output
const char *const StepsVariable = "VELORIN_DRAWING_STEPS";

// The program under a random session; the window's screen picture hashed
// after every event. Now and then the real window takes a new size too (the
// session's own resizes only tell the program of one).
class DrawnSession : public ProgramTest {
protected:
    void SetUp() override
    {
        GdiSetPlainDrawing(qEnvironmentVariableIntValue(PlainVariable) == 1);
        ProgramTest::SetUp();
    }
};

// Run only by SameAsPlainDrawing, in a process of its own.
TEST_F(DrawnSession, DISABLED_PlayAndHashTheScreen)
{
    unsigned seed = unsigned(qEnvironmentVariableIntValue(SeedVariable));
    std::string out = qEnvironmentVariable(OutVariable).toStdString();
    int dump = qEnvironmentVariableIsSet(DumpVariable) ? qEnvironmentVariableIntValue(DumpVariable) : -1;
    std::ofstream log(out);
    ASSERT_TRUE(log.good()) << out;
    std::mt19937 sizes(seed);
    session::RandomSession run(seed);
    run.Run(qEnvironmentVariableIntValue(StepsVariable), [&](long event, const std::string &what) {
        std::string told = what;
        if (sizes() % 40 == 0) {
            int width = 900 + int(sizes() % 380), height = 600 + int(sizes() % 400);
            QWidget *frame = FrameWidgetOf(MainWindow);
            frame->setWindowState(Qt::WindowNoState);
            frame->resize(width, height);
            PumpMessages();
            told += ", window " + std::to_string(width) + "x" + std::to_string(height);
        }
        QImage screen = ScreenImage(MainWindow).convertToFormat(QImage::Format_RGB32);
        QByteArrayView bytes(screen.constBits(), screen.sizeInBytes());
        log << event << " " << std::hex << qHash(bytes, 0) << std::dec << " " << screen.width() << "x"
            << screen.height() << " " << told << "\n";
        if (event == dump)
            screen.save(QString::fromStdString(out + ".png"));
    });
}

struct WorkerRun {
    std::vector<std::string> lines;
    std::string error;
};

WorkerRun RunWorker(const std::string &dir, int seed, int ratio, int steps, bool plain, int dump = -1)
{
    std::string out = dir + (plain ? "/plain" : "/fast") + std::to_string(seed);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(SeedVariable, QString::number(seed));
    env.insert(StepsVariable, QString::number(steps));
    env.insert("VELORIN_TEST_SCREEN_DPR", QString::number(ratio));
    env.insert(PlainVariable, plain ? "1" : "0");
    env.insert(OutVariable, QString::fromStdString(out));
    if (dump >= 0)
        env.insert(DumpVariable, QString::number(dump));
    QProcess worker;
    worker.setProcessEnvironment(env);
    worker.setProcessChannelMode(QProcess::MergedChannels);
    worker.start("/proc/self/exe", {"--gtest_also_run_disabled_tests",
                                    "--gtest_filter=DrawnSession.DISABLED_PlayAndHashTheScreen"});
    WorkerRun run;
    if (!worker.waitForFinished(240000) || worker.exitCode() != 0) {
        run.error = worker.readAll().toStdString();
        return run;
    }
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);)
        run.lines.push_back(line);
    return run;
}

// Where two pictures differ: how many pixels, within which box.
std::string Difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return "sizes differ";
    QRect box;
    int count = 0;
    for (int y = 0; y < a.height(); y++)
        for (int x = 0; x < a.width(); x++)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                count++;
                box |= QRect(x, y, 1, 1);
            }
    std::ostringstream told;
    told << count << " pixels within " << box.width() << "x" << box.height() << " at " << box.x() << "," << box.y();
    return told.str();
}

// An unoptimised build (the sanitizers') plays a fifth of each session: enough
// for their verdict on the same paths, in a test command of bounded length.
#ifdef __OPTIMIZE__
const int StepShare = 1;
#else
const int StepShare = 5;
#endif

// Sessions on an ordinary screen and on one of two device pixels a pixel.
TEST(FastDrawing, SameAsPlainDrawing)
{
    TempDir dir;
    struct Session {
        int seed, ratio, steps;
    } sessions[] = {{1, 1, 1200 / StepShare}, {2, 1, 1200 / StepShare}, {3, 2, 400 / StepShare}};
    for (const Session &s : sessions) {
        SCOPED_TRACE("seed " + std::to_string(s.seed) + ", pixel ratio " + std::to_string(s.ratio));
        WorkerRun plain = RunWorker(dir.path, s.seed, s.ratio, s.steps, true);
        WorkerRun fast = RunWorker(dir.path, s.seed, s.ratio, s.steps, false);
        ASSERT_EQ(plain.error, "");
        ASSERT_EQ(fast.error, "");
        ASSERT_EQ(plain.lines.size(), size_t(s.steps));
        ASSERT_EQ(fast.lines.size(), size_t(s.steps));
        for (int step = 0; step < s.steps; step++) {
            if (plain.lines[step] == fast.lines[step])
                continue;
            // Again, keeping both pictures of the step, to say where they differ.
            RunWorker(dir.path, s.seed, s.ratio, s.steps, true, step);
            RunWorker(dir.path, s.seed, s.ratio, s.steps, false, step);
            QImage a(QString::fromStdString(dir.path + "/plain" + std::to_string(s.seed) + ".png"));
            QImage b(QString::fromStdString(dir.path + "/fast" + std::to_string(s.seed) + ".png"));
            FAIL() << "step " << step << ": plain \"" << plain.lines[step] << "\", fast \"" << fast.lines[step]
                   << "\": " << Difference(a, b);
        }
    }
}

// Counts the repaints a widget gets.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

class MidiBurst : public ProgramTest {};

// A sequencer or a keyboard's flood of notes: everything that waits in the
// queue is played, in order and none left out, before the window is
// repainted, once, with all of it.
TEST_F(MidiBurst, EveryWaitingMessageIsPlayedBeforeOneRepaint)
{
    const int pairs = 100;
    PumpMessages();
    PaintCounter counter(ClientWidgetOf(MainWindow));
    ClearRecordedMidi();
    std::thread keyboard([] {
        for (int i = 0; i < 2 * pairs; i++)
            PostMessageA(MainWindow, WM_USER, i % 2 ? 0x80 : 0x90, (36 + i / 2 % 60) | 90 << 8);
    });
    keyboard.join();
    std::vector<DWORD> expected;
    for (int i = 0; i < pairs; i++) {
        expected.push_back(NoteOnMessage(36 + i % 60, 115)); // a keyboard's notes sound a little louder
        expected.push_back(NoteOnMessage(36 + i % 60, 0));
    }
    MSG msg;
    while (RecordedMidiMessages(-1).size() < expected.size() && GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    EXPECT_EQ(counter.paints, 0) << "repainted while input was waiting";
    EXPECT_EQ(SentSince(), expected);
    PumpMessages();
    EXPECT_EQ(counter.paints, 1);
}

} // namespace
