// One copy at a time, seen as a user sees it: real processes of the built
// program, each started from a temporary base folder, on an X server of the
// test's own (Xvfb), with the refusal box answered through the keyboard by
// xdotool. Every test function has its own runtime folder, so that the
// mutex of one test, or of a real session, never meets another's.

#include "xvfb_server.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int kDeadline = 20000;

const QString kRefusedLine = QStringLiteral("Application is already running, This instance will be closed.");

struct Window
{
    QString id;
    QString name;
};

} // namespace

class TestSingleApplication : public QObject
{
    Q_OBJECT

private:
    XvfbServer xvfb;
    std::unique_ptr<QTemporaryDir> scratch;
    QString runtime;
    std::vector<std::unique_ptr<QProcess>> copies;
    int started = 0;

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", xvfb.display());
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("WAYLAND_DISPLAY");
        return env;
    }

    // A base folder holding the program (a link to the built one).
    QString base_folder(const QString &name)
    {
        const QString folder = scratch->filePath(name);
        if (!QFileInfo::exists(folder)) {
            QDir().mkpath(folder);
            QFile::link(QStringLiteral(TOVRIMEX_PROGRAM), folder + "/tovrimex-downloader");
        }
        return folder;
    }

    QProcess *start_copy(const QString &folder)
    {
        auto copy = std::make_unique<QProcess>();
        copy->setProcessEnvironment(environment());
        copy->setStandardOutputFile(QProcess::nullDevice());
        copy->setStandardErrorFile(scratch->filePath(QStringLiteral("stderr-%1.txt").arg(++started)));
        copy->start(folder + "/tovrimex-downloader", {});
        copy->waitForStarted(kDeadline);
        copies.push_back(std::move(copy));
        return copies.back().get();
    }

    QString xdotool(const QStringList &arguments) const
    {
        QProcess tool;
        tool.setProcessEnvironment(environment());
        tool.start("xdotool", arguments);
        tool.waitForFinished(kDeadline);
        return QString::fromLocal8Bit(tool.readAllStandardOutput());
    }

    // The windows of the copy that can be seen, with their titles.
    QList<Window> windows(QProcess *copy) const
    {
        QList<Window> found;
        const QString ids = xdotool({"search", "--onlyvisible", "--pid", QString::number(copy->processId())});
        for (const QString &id : ids.split('\n', Qt::SkipEmptyParts))
            found.append({id, xdotool({"getwindowname", id}).trimmed()});
        return found;
    }

    enum class Shows { nothing, main_window, refusal_box };

    static Shows what_shows(const QList<Window> &seen)
    {
        if (seen.size() == 1 && seen[0].name == "Warning")
            return Shows::refusal_box;
        for (const Window &window : seen)
            if (window.name != "Warning")
                return Shows::main_window;
        return Shows::nothing;
    }

    // Waits until the copy shows its main window or its refusal box.
    Shows wait_shown(QProcess *copy)
    {
        QDeadlineTimer deadline(kDeadline);
        while (!deadline.hasExpired() && copy->state() == QProcess::Running) {
            const Shows shows = what_shows(windows(copy));
            if (shows != Shows::nothing)
                return shows;
            QTest::qWait(50);
        }
        return Shows::nothing;
    }

    // Answers the copy's refusal box with `key` and waits for the copy's end.
    bool answer(QProcess *copy, const QString &key)
    {
        QDeadlineTimer deadline(kDeadline);
        while (!deadline.hasExpired()) {
            for (const Window &window : windows(copy))
                if (window.name == "Warning")
                    xdotool({"windowfocus", "--sync", window.id, "key", key});
            if (copy->waitForFinished(1000))
                return true;
        }
        return false;
    }

    static void verify_refused(QProcess *copy)
    {
        QCOMPARE(copy->exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy->exitCode(), 1);
    }

    // The start-up's own lines: the running window and its engine log
    // lines of their own, which may fall between a copy's two.
    static QStringList log_lines(const QString &folder)
    {
        QFile file(folder + "/logs/logs.txt");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        lines.removeIf([](const QString &line) {
            return !line.contains(QLatin1String("| main:main:"))
                   && !line.contains(QLatin1String("| main:SingleApplication:"));
        });
        return lines;
    }

    static void verify_refusal_logged(const QString &folder)
    {
        const QStringList lines = log_lines(folder);
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join('\n')));
        static const QRegularExpression start(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| INFO     \| main:main:\d+ - Start Tovrimex burn$)");
        static const QRegularExpression refused(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| ERROR    \| main:SingleApplication:\d+ - )"
            + QRegularExpression::escape(kRefusedLine) + "$");
        QVERIFY2(start.match(lines[lines.size() - 2]).hasMatch(), qPrintable(lines.join('\n')));
        QVERIFY2(refused.match(lines.last()).hasMatch(), qPrintable(lines.join('\n')));
    }

    static QStringList configs_folder(const QString &folder)
    {
        return QDir(folder + "/configs").entryList(QDir::Files);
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
        scratch = std::make_unique<QTemporaryDir>();
        QVERIFY(scratch->isValid());
        runtime = scratch->filePath("runtime");
        QVERIFY(QDir().mkdir(runtime));
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
    }

    void cleanup()
    {
        for (auto &copy : copies) {
            copy->kill();
            copy->waitForFinished(kDeadline);
        }
        copies.clear();
        if (QTest::currentTestFailed()) {
            // What the copies said, to tell a slow machine from a fault.
            for (int copy = 1; copy <= started; ++copy) {
                QFile output(scratch->filePath(QStringLiteral("stderr-%1.txt").arg(copy)));
                if (output.open(QIODevice::ReadOnly))
                    qInfo().noquote() << "copy" << copy << "standard error:\n" << output.readAll();
            }
        }
        started = 0;
        scratch.reset();
    }

    void second_copy_is_refused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("other_folder");
        QTest::newRow("OK pressed") << "Return" << false;
        QTest::newRow("closed with Esc") << "Escape" << false;
        QTest::newRow("started from another folder") << "Return" << true;
    }

    // While a copy runs, another start logs its start and refusal, shows only
    // the box, leaves the settings alone and ends with status 1 however the
    // box is closed; once the running copy has ended, the next start runs.
    void second_copy_is_refused()
    {
        QFETCH(QString, key);
        QFETCH(bool, other_folder);
        const QString first_folder = base_folder("first");
        const QString second_folder = other_folder ? base_folder("second") : first_folder;

        QProcess *first = start_copy(first_folder);
        QCOMPARE(wait_shown(first), Shows::main_window);
        const QStringList settings_before = configs_folder(second_folder);

        QProcess *second = start_copy(second_folder);
        QCOMPARE(wait_shown(second), Shows::refusal_box);
        QVERIFY(answer(second, key));
        verify_refused(second);
        verify_refusal_logged(second_folder);
        QCOMPARE(configs_folder(second_folder), settings_before);
        QCOMPARE(first->state(), QProcess::Running);
        if (!other_folder)
            QCOMPARE(log_lines(first_folder).size(), 3); // the first copy's start line, then the second's two

        first->kill();
        QVERIFY(first->waitForFinished(kDeadline));
        QProcess *third = start_copy(second_folder);
        QCOMPARE(wait_shown(third), Shows::main_window);
    }

    // A refused copy keeps the mutex alive while its box is open, even after
    // the running copy is gone.
    void refused_copy_keeps_the_mutex_while_its_box_is_open()
    {
        const QString folder = base_folder("base");
        QProcess *first = start_copy(folder);
        QCOMPARE(wait_shown(first), Shows::main_window);
        QProcess *refused = start_copy(folder);
        QCOMPARE(wait_shown(refused), Shows::refusal_box);

        first->kill();
        QVERIFY(first->waitForFinished(kDeadline));
        QProcess *meanwhile = start_copy(folder);
        QCOMPARE(wait_shown(meanwhile), Shows::refusal_box);
        QVERIFY(answer(meanwhile, "Return"));
        verify_refused(meanwhile);

        QVERIFY(answer(refused, "Return"));
        verify_refused(refused);
        QProcess *after = start_copy(folder);
        QCOMPARE(wait_shown(after), Shows::main_window);
    }

    void copies_started_together_leave_one_running()
    {
        const QString folder = base_folder("base");
        for (int round = 0; round < 3; ++round) {
            QProcess *one = start_copy(folder);
            QProcess *other = start_copy(folder);
            const Shows first_shows = wait_shown(one);
            const Shows second_shows = wait_shown(other);
            QVERIFY((first_shows == Shows::main_window && second_shows == Shows::refusal_box)
                    || (first_shows == Shows::refusal_box && second_shows == Shows::main_window));

            QProcess *refused = first_shows == Shows::refusal_box ? one : other;
            QProcess *running = refused == one ? other : one;
            QVERIFY(answer(refused, "Return"));
            verify_refused(refused);
            QCOMPARE(running->state(), QProcess::Running);
            running->kill();
            QVERIFY(running->waitForFinished(kDeadline));
        }
    }
};

QTEST_MAIN(TestSingleApplication)
#include "tst_single_application.moc"
