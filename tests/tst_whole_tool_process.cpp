// The built program, started as a user starts it from a base folder that
// holds the board simulator as its upgrade tool: what it leaves in its
// settings and log files, and what of it reaches the tools it starts. Shown
// offscreen, with a runtime folder of the test's own so that no other copy's
// single-instance lock is met. (A second copy being refused with status 1,
// and the status of a closed window, take a real X server:
// tst_single_application and tst_main_process.)

#include "simulator_fixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr int kDeadline = 20000;

const QByteArray kImageReport = "Image header:\n"
                                "  platform : chipA\n"
                                "FWC Info 0:\n"
                                "    magic : META\n"
                                "    name : image.target.boot\n"
                                "    partition : boot\n"
                                "    offset : 0x400\n"
                                "    size : 0x800\n"
                                "    CRC : 0x5a3\n"
                                "    RAM : 0x0\n"
                                "    Attributes : required;burn\n";

} // namespace

class TestWholeToolProcess : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> runtime;
    std::unique_ptr<SimulatorFixture> sim;
    std::unique_ptr<QProcess> program;

    QString settings_path() const { return sim->base_folder() + "/configs/configs.json"; }

    QByteArray settings() const
    {
        QFile file(settings_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList log_lines() const
    {
        QFile file(sim->base_folder() + "/logs/logs.txt");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    }

    // The message of the first log line from `where` ("module:function"),
    // or no text while there is none.
    QString logged(const QString &where) const
    {
        static const QRegularExpression line(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| (\S+) *\| ([^:]+:[^:]+):\d+ - (.*)$)");
        for (const QString &text : log_lines()) {
            const QRegularExpressionMatch match = line.match(text);
            if (match.hasMatch() && match.captured(2) == where)
                return match.captured(1) + " " + match.captured(3);
        }
        return {};
    }

    // Starts `executable` (the built program unless said otherwise) from the
    // base folder, as a link there, so that its files are looked for in that
    // folder.
    void start(const QString &executable = QStringLiteral(TOVRIMEX_PROGRAM), const QStringList &arguments = {})
    {
        const QString link = sim->base_folder() + "/tovrimex-downloader";
        QVERIFY(QFile::link(executable, link));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", runtime->path());
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setStandardOutputFile(QProcess::nullDevice());
        program->setStandardErrorFile(runtime->filePath("stderr.txt"));
        program->start(link, arguments);
        QVERIFY(program->waitForStarted(kDeadline));
    }

    // The program has made its window and its first USB listing.
    bool window_up() const
    {
        return !logged("main:MyDesigner").isEmpty() && sim->records().contains(QStringList{"-l"});
    }

    // Descriptors of this test process that every process it starts gets
    // as well (those without close-on-exec): through the program they reach
    // its tools too, without being the program's.
    static QMap<int, QString> passed_on_by_the_test()
    {
        QMap<int, QString> result;
#ifdef __linux__
        const QDir listing(QStringLiteral("/proc/self/fd"));
        for (const QString &name : listing.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const int fd = name.toInt();
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags < 0 || (flags & FD_CLOEXEC))
                continue;
            char target[4096];
            const ssize_t length = ::readlink(QFile::encodeName(listing.filePath(name)).constData(), target,
                                              sizeof target);
            result.insert(fd, length < 0 ? QString() : QString::fromLocal8Bit(target, length));
        }
#endif
        return result;
    }

private slots:
    void init()
    {
        runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(runtime->isValid());
        QVERIFY(::chmod(QFile::encodeName(runtime->path()).constData(), 0700) == 0);
        sim = std::make_unique<SimulatorFixture>();
        QVERIFY2(sim->ready(), qPrintable(sim->error()));
        sim->on({"-l"}, SimReply());
    }

    void cleanup()
    {
        if (program) {
            program->kill();
            program->waitForFinished(kDeadline);
            if (QTest::currentTestFailed()) {
                QFile errors(runtime->filePath("stderr.txt"));
                if (errors.open(QIODevice::ReadOnly))
                    qInfo().noquote() << "standard error:\n" << errors.readAll();
            }
        }
        program.reset();
        sim.reset();
        runtime.reset();
    }

    // Without settings the program stores only that automatic download is
    // off: exactly {"burn_auto_download": false}, 29 bytes.
    void first_start_stores_automatic_download_off()
    {
        QVERIFY(!QFileInfo::exists(sim->base_folder() + "/configs"));
        start();
        QTRY_VERIFY_WITH_TIMEOUT(window_up(), kDeadline);
        // The worker's first listing can come before the window stores its
        // settings, so the file is waited for as well.
        QTRY_COMPARE_WITH_TIMEOUT(settings(), QByteArray("{\"burn_auto_download\": false}"), kDeadline);
        QCOMPARE(settings().size(), 29);
        QCOMPARE(QDir(sim->base_folder() + "/configs").entryList(QDir::Files), QStringList{"configs.json"});
        QCOMPARE(logged("main:main"), QString("INFO Start Tovrimex burn"));
        QCOMPARE(logged("main:MyDesigner"), QString("INFO config: None"));
        QCOMPARE(program->state(), QProcess::Running);
    }

    // A base folder whose name holds a backslash: off Windows that is part of
    // the name, so the tool is found there and the settings and the log are
    // made there, not in a folder cut at the backslash.
    void base_folder_named_with_a_backslash()
    {
        sim = std::make_unique<SimulatorFixture>(QStringLiteral("a\\b"));
        QVERIFY2(sim->ready(), qPrintable(sim->error()));
        QVERIFY(sim->base_folder().contains(u'\\'));
        const QString cut = QDir::tempPath() + "/a/" + QFileInfo(sim->base_folder()).fileName().section(u'\\', 1);
        // Should the folders be made in the wrong place, they go again.
        const auto remove_cut = qScopeGuard([&] {
            QDir(cut).removeRecursively();
            QDir().rmdir(QDir::tempPath() + "/a");
        });
        sim->on({"-l"}, SimReply().out("Bus:Port 2:1-2\n  - Boot stage : 2\n  - Anti-rollback : 0\n"));

        start();
        QTRY_VERIFY_WITH_TIMEOUT(window_up(), kDeadline);
        QTRY_COMPARE_WITH_TIMEOUT(settings(), QByteArray("{\"burn_auto_download\": false}"), kDeadline);
        QVERIFY(!logged("main:MyDesigner").isEmpty());
        QVERIFY2(!QFileInfo::exists(cut), qPrintable(cut));
        QCOMPARE(program->state(), QProcess::Running);
    }

    void tools_hold_none_of_the_programs_files_data()
    {
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("reports"); // one per kind of run
        QTest::addColumn<bool>("merged");          // standard error in the output pipe

        // The listing runs in the engine's worker, the description of the
        // saved image in the window's thread; a burn is set going by the
        // start host, which runs the program's own start and window.
        QTest::newRow("listing and description") << QStringLiteral(TOVRIMEX_PROGRAM) << QStringList()
                                                 << QStringList{"listing.json", "description.json"} << false;
        QTest::newRow("burn") << QStringLiteral(TOVRIMEX_START_HOST) << QStringList{"burn"}
                              << QStringList{"burn.json"} << true;
    }
    // Whatever the program holds open (its log, its settings, its
    // single-instance lock) stays with it: a tool gets its standard streams
    // and nothing else of the program.
    void tools_hold_none_of_the_programs_files()
    {
#ifndef __linux__
        QSKIP("the simulator lists its descriptors from /proc");
#endif
        QFETCH(QString, executable);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, reports);
        QFETCH(bool, merged);
        const QString image = sim->base_folder() + "/images/demo.img";
        sim->clear_rules();
        sim->on({"-l"}, SimReply().report_descriptors("listing.json"));
        sim->on({"-i", image}, SimReply().report_descriptors("description.json").out(kImageReport));
        sim->on({"-p", "**"}, SimReply().report_descriptors("burn.json").out("Progress: %10.00\n"));
        QVERIFY(QDir().mkpath(sim->base_folder() + "/configs"));
        QFile file(settings_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"image_path\": \"" + image.toUtf8() + "\"}");
        file.close();

        start(executable, arguments);
        for (const QString &report : reports)
            QTRY_VERIFY_WITH_TIMEOUT(!sim->descriptors(report).isEmpty(), kDeadline);
        // The program's files are all open by now: its first lines are in
        // the log.
        QTRY_VERIFY_WITH_TIMEOUT(!logged("main:MyDesigner").isEmpty(), kDeadline);

        const QMap<int, QString> passed_on = passed_on_by_the_test();
        const QString base = QFileInfo(sim->base_folder()).canonicalFilePath();
        const QString own_runtime = QFileInfo(runtime->path()).canonicalFilePath();
        for (const QString &report : reports) {
            const QMap<int, QString> held = sim->descriptors(report);
            QString listing;
            for (auto it = held.begin(); it != held.end(); ++it)
                listing += QString("\n  %1 -> %2").arg(it.key()).arg(it.value());
            const QByteArray context = (report + ":" + listing).toUtf8();
            for (auto it = held.begin(); it != held.end(); ++it) {
                if (it.key() <= 2)
                    continue;
                qInfo("%s: the tool also holds %d -> %s", qPrintable(report), it.key(), qPrintable(it.value()));
                QVERIFY2(!it.value().startsWith(base + "/") && !it.value().startsWith(own_runtime + "/"),
                         context.constData());
                QVERIFY2(passed_on.value(it.key(), QStringLiteral("<none>")) == it.value(), context.constData());
            }
            // No input; the output pipe; standard error in it for a burn, and
            // dropped for a collected run.
            QCOMPARE(held.value(0), QString("/dev/null"));
            QVERIFY2(held.value(1).startsWith("pipe:["), context.constData());
            if (merged)
                QCOMPARE(held.value(2), held.value(1));
            else
                QCOMPARE(held.value(2), QString("/dev/null"));
        }
    }

    // The saved image is described at start and stored again; automatic
    // download is switched off and the reset option kept as it was.
    void saved_settings_at_start()
    {
        const QString image = sim->base_folder() + "/images/demo.img";
        sim->on({"-i", image}, SimReply().out(kImageReport));
        QVERIFY(QDir().mkpath(sim->base_folder() + "/configs"));
        QFile file(settings_path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\"image_path\": \"" + image.toUtf8() + "\", \"burn_reboot\": 1, \"burn_auto_download\": 1}");
        file.close();

        start();
        QTRY_VERIFY_WITH_TIMEOUT(window_up(), kDeadline);
        QVERIFY(sim->records().contains(QStringList{"-i", image}));
        const QByteArray stored = "{\"image_path\": \"" + image.toUtf8()
                                  + "\", \"burn_reboot\": 1, \"burn_auto_download\": false}";
        QTRY_COMPARE_WITH_TIMEOUT(settings(), stored, kDeadline);
        QCOMPARE(logged("main:MyDesigner"), "INFO config: " + image);
        QCOMPARE(logged("main:__img_path_change"), "INFO image path: " + image);
    }
};

QTEST_GUILESS_MAIN(TestWholeToolProcess)
#include "tst_whole_tool_process.moc"
