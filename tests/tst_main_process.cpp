// The program as a whole, from its start to its end: real processes started
// from a temporary base folder with the board simulator as the upgrade tool,
// on an X server of the test's own, closed the way a window manager closes a
// window when its close button is clicked. The built program covers the
// states it reaches by itself (idle, scanning); the start host runs the very
// same start routine and main window with a query or a burn set going, or
// with a window that fails (tests/start_host).

#include "xvfb_server.h"
#include "simulator_fixture.h"
#include "x11_window_close.h"
#include "x11_window_icon.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>

namespace {

constexpr int kDeadline = 20000;

const QString kTitle = QStringLiteral("Tovrimex Downloader v0.2");

} // namespace

class TestMainProcess : public QObject
{
    Q_OBJECT

private:
    XvfbServer xvfb;
    std::unique_ptr<QTemporaryDir> runtime_folder;
    std::unique_ptr<SimulatorFixture> sim;
    std::unique_ptr<QProcess> program;
    QString error_file;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", xvfb.display());
        env.insert("XDG_RUNTIME_DIR", runtime_folder->path());
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }

    // Starts `executable` from the base folder, as a link there, so that its
    // files are looked for in that folder.
    void start(const QString &executable, const QStringList &arguments = {})
    {
        const QString link = sim->base_folder() + "/tovrimex-downloader";
        QVERIFY(QFile::link(executable, link));
        error_file = runtime_folder->filePath("stderr.txt");
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment());
        program->setStandardOutputFile(QProcess::nullDevice());
        program->setStandardErrorFile(error_file);
        program->start(link, arguments);
        QVERIFY(program->waitForStarted(kDeadline));
    }

    QString xdotool(const QStringList &arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start("xdotool", arguments);
        tool.waitForFinished(kDeadline);
        return QString::fromLocal8Bit(tool.readAllStandardOutput());
    }

    // The id of the program's visible window named `title`; 0 when none
    // shows before the deadline or the program ends.
    unsigned long wait_window(const QString &title)
    {
        QDeadlineTimer deadline(kDeadline);
        while (!deadline.hasExpired() && program->state() == QProcess::Running) {
            const QString ids =
                xdotool({"search", "--onlyvisible", "--pid", QString::number(program->processId())});
            for (const QString &id : ids.split('\n', Qt::SkipEmptyParts))
                if (xdotool({"getwindowname", id}).trimmed() == title)
                    return id.toULong();
            QTest::qWait(50);
        }
        return 0;
    }

    QByteArray standard_error() const
    {
        QFile file(error_file);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString log_text() const
    {
        QFile file(sim->base_folder() + "/logs/logs.txt");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QStringList caught_errors() const
    {
        QStringList entries;
        for (const QString &entry : log_text().split(QRegularExpression(R"((?=^\d{4}-\d\d-\d\d ))",
                                                                        QRegularExpression::MultilineOption)))
            if (entry.contains(QLatin1String("| ERROR    | main:custom_excepthook:")))
                entries.append(entry);
        return entries;
    }

    // The program ended by itself within the deadline with `status`, and no
    // sanitizer of an instrumented build had anything to say.
    void verify_end(int status)
    {
        QVERIFY2(program->waitForFinished(kDeadline), "the program did not end");
        const QByteArray errors = standard_error();
        QVERIFY2(program->exitStatus() == QProcess::NormalExit, errors.constData());
        QCOMPARE(program->exitCode(), status);
        QVERIFY2(!errors.contains("Sanitizer") && !errors.contains("runtime error:"), errors.constData());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!QStandardPaths::findExecutable("Xvfb").isEmpty(), "Xvfb is missing: run scripts/install-deps --test");
        QVERIFY2(!QStandardPaths::findExecutable("xdotool").isEmpty(),
                 "xdotool is missing: run scripts/install-deps --test");
        QVERIFY2(xvfb.start(kDeadline), "Xvfb did not start");
    }

    void cleanupTestCase()
    {
        xvfb.stop(kDeadline);
    }

    void init()
    {
        runtime_folder = std::make_unique<QTemporaryDir>();
        QVERIFY(runtime_folder->isValid());
        QVERIFY(::chmod(QFile::encodeName(runtime_folder->path()).constData(), 0700) == 0);
        sim = std::make_unique<SimulatorFixture>();
        QVERIFY2(sim->ready(), qPrintable(sim->error()));
        sim->otherwise(SimReply());
    }

    void cleanup()
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(kDeadline);
        }
        if (QTest::currentTestFailed())
            qInfo().noquote() << "standard error:\n" << standard_error();
        program.reset();
        // Tools left running by the closed program end once let go.
        sim->release("end");
        QDeadlineTimer deadline(kDeadline);
        while (sim->running_tools() > 0 && !deadline.hasExpired())
            QTest::qWait(20);
        sim.reset();
        runtime_folder.reset();
    }

    void closing_the_window_ends_with_status_0_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("busy"); // the first argument of the tool run under way at the close
        const QString product = QStringLiteral(TOVRIMEX_PROGRAM);
        const QString host = QStringLiteral(TOVRIMEX_START_HOST);
        QTest::newRow("idle") << product << QStringList() << QString();
        QTest::newRow("scanning") << product << QStringList() << "-l";
        QTest::newRow("querying a serial port") << host << QStringList{"query"} << "-u";
        QTest::newRow("burning") << host << QStringList{"burn"} << "-p";
    }
    void closing_the_window_ends_with_status_0()
    {
        QFETCH(QString, executable);
        QFETCH(QStringList, arguments);
        QFETCH(QString, busy);
        if (busy == "-p")
            sim->on({"-p", "**"}, SimReply().out("Progress: %10.00\n").wait_for("end"));
        else if (!busy.isEmpty())
            sim->on({busy, "**"}, SimReply().wait_for("end"));
        start(executable, arguments);

        const unsigned long window = wait_window(kTitle);
        QVERIFY2(window != 0, standard_error().constData());
        if (!busy.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(sim->runs_of(busy) > 0, kDeadline);
            QTRY_VERIFY_WITH_TIMEOUT(sim->running_tools() >= 1, kDeadline);
        }
        QVERIFY(request_window_close(xvfb.display(), window));
        verify_end(0);

        // Everything queued was written before the end: the lines are whole.
        const QString log = log_text();
        QVERIFY2(log.contains("| INFO     | main:main:") && log.contains("Start Tovrimex burn"), qPrintable(log));
        QVERIFY2(log.contains("| INFO     | main:MyDesigner:") && log.contains(" - config: None\r\n"),
                 qPrintable(log));
        QVERIFY(log.endsWith("\r\n"));
        QCOMPARE(caught_errors(), QStringList());
        // The tool run that the close cut short failed in no way.
        QVERIFY2(!log.contains(QLatin1String("| ERROR    |")), qPrintable(log));
    }

    // The built program in a base folder laid out as the build folder is:
    // the window carries, at every size, the icon that the build drew into
    // ui/ beside the program. The folder is a temporary one that reaches the
    // build's ui/ through a link, so the settings, the log and the tool are
    // the test's own and the build folder's are left alone.
    void window_shows_the_built_icon()
    {
        const QString built_icon =
            QFileInfo(QStringLiteral(TOVRIMEX_PROGRAM)).dir().filePath(QStringLiteral("ui/icon.ico"));
        QVERIFY2(QFileInfo(built_icon).isFile(), qPrintable(built_icon + " is missing"));
        QVERIFY(QFile::link(QFileInfo(built_icon).path(), sim->base_folder() + "/ui"));
        start(QStringLiteral(TOVRIMEX_PROGRAM));
        const unsigned long window = wait_window(kTitle);
        QVERIFY2(window != 0, standard_error().constData());

        QList<QImage> shown;
        QTRY_VERIFY_WITH_TIMEOUT(!(shown = window_icon_pictures(xvfb.display(), window)).isEmpty(), kDeadline);
        QImageReader reader(built_icon);
        QList<QImage> drawn;
        do
            drawn.append(reader.read().convertToFormat(QImage::Format_ARGB32));
        while (reader.jumpToNextImage());
        auto by_width = [](const QImage &a, const QImage &b) { return a.width() < b.width(); };
        std::sort(shown.begin(), shown.end(), by_width);
        std::sort(drawn.begin(), drawn.end(), by_width);
        QList<int> sizes;
        for (const QImage &picture : shown)
            sizes.append(picture.width());
        QCOMPARE(sizes, (QList<int>{16, 24, 32, 48, 64, 128, 256}));
        QCOMPARE(shown, drawn);

        QVERIFY(request_window_close(xvfb.display(), window));
        verify_end(0);
    }

    // An error while the window is made: one ERROR entry in the log file, no
    // window, status 1.
    void window_that_cannot_be_made_ends_with_status_1()
    {
        start(QStringLiteral(TOVRIMEX_START_HOST), {"window-throws"});
        verify_end(1);
        const QStringList errors = caught_errors();
        QCOMPARE(errors.size(), 1);
        const QString entry = errors[0];
        QVERIFY2(entry.endsWith(" - Error catch! message:\r\r\n"
                                "In main: constructing the main window\r\n"
                                "std::runtime_error: the window cannot be made\r\n"
                                "\r\n"),
                 qPrintable(entry));
    }

    // A window event whose handling fails reaches the application's last
    // net: one ERROR entry, the windows close, status 0.
    void window_event_that_fails_ends_with_status_0()
    {
        start(QStringLiteral(TOVRIMEX_START_HOST), {"event-throws"});
        verify_end(0);
        const QStringList errors = caught_errors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains("In event Timer for a QMainWindow\r\n"
                                    "std::runtime_error: timer event failed\r\n"),
                 qPrintable(errors[0]));
    }

    // A fatal message on a thread other than the window's, while the window's
    // thread waits for that very thread: the report still ends the process,
    // with status 1 and its entry in the log, whole. The same while a third
    // thread logs without pause, so that one of its logging calls is under way
    // whenever the report ends the process; each of those rows is one more
    // run of that race.
    void fatal_message_on_another_thread_ends_with_status_1_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("alone") << "fatal-on-another-thread" << "the worker cannot go on";
        for (int run = 1; run <= 8; ++run)
            QTest::addRow("while another thread logs, run %d", run)
                << "fatal-while-another-thread-logs" << "the worker cannot go on while another thread logs";
    }
    void fatal_message_on_another_thread_ends_with_status_1()
    {
        QFETCH(QString, mode);
        QFETCH(QString, message);
        start(QStringLiteral(TOVRIMEX_START_HOST), {mode});
        verify_end(1);
        const QStringList errors = caught_errors();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].endsWith(" - Error catch! message:\r\r\n"
                                    "In main: running the event loop\r\n"
                                    "QtFatalMsg: " + message + "\r\n"
                                    "\r\n"),
                 qPrintable(errors[0]));
    }

    // A handler that fails while the window is being made (as the saved
    // image's description can) is logged, and the window opens all the same.
    void handler_that_fails_during_construction_leaves_the_window_open()
    {
        start(QStringLiteral(TOVRIMEX_START_HOST), {"handler-throws-while-constructing"});
        const unsigned long window = wait_window(kTitle);
        QVERIFY2(window != 0, standard_error().constData());
        QCOMPARE(caught_errors().size(), 1);
        QVERIFY2(caught_errors()[0].contains("In MyDesigner::__img_path_change\r\n"), qPrintable(log_text()));
        QVERIFY(request_window_close(xvfb.display(), window));
        verify_end(0);
    }
};

QTEST_MAIN(TestMainProcess)
#include "tst_main_process.moc"
