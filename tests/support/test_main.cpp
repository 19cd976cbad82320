// Test entry: Qt runs headless (offscreen) unless a display is asked for.
#include <QApplication>
#include <gtest/gtest.h>

// CI and ctest's listing of the tests at build time run without a session's
// XDG_RUNTIME_DIR: Qt's warning about it, once per test process, is left out
// of the build's and the tests' output. Every other Qt message is shown.
static QtMessageHandler QtPrinter;

static void QtMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    QtPrinter(type, context, message);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QtPrinter = qInstallMessageHandler(QtMessages);
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
