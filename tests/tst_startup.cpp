/*
 * Runs the built program as a separate process under conditions in which it cannot start, and
 * checks how it ends: a normal exit with status 1 and a reason on standard error or in the log
 * file. The tests share one temporary folder, which init() empties before each of them. A test
 * then blocks a folder or takes the display away, calls install() to link the program into the
 * folder, starts it and reads what it left behind.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// The built program, started from a temporary base folder: argv[0] is the
// link's path, so every file of the program is looked for there.
class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Returns the path to start. If the link cannot be made the path is empty, so the process does
    // not start and the test fails at waitForFinished().
    QString install()
    {
        const QString program = dir.path() + "/tovrimex-downloader";
        QFile::remove(program);
        if (!QFile::link(QStringLiteral(TOVRIMEX_PROGRAM), program))
            return {};
        return program;
    }

    // Puts a plain file where the program wants a folder, so that making the folder fails. A
    // failing QVERIFY here marks the test as failed but returns only from this function.
    void block(const QString &name)
    {
        QFile file(dir.path() + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a file where a folder belongs");
    }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        for (const QString &entry : QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            QFileInfo info(dir.path() + "/" + entry);
            // The program's link leads to a file, so it takes the other branch, where remove()
            // deletes the link and not the built program.
            if (info.isDir())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
    }

    void settings_folder_that_cannot_be_made_ends_with_status_1()
    {
        block("configs");
        QProcess process;
        process.start(install(), {});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(process.readAllStandardError().contains("cannot create the settings folder"), "reason on stderr");
        QVERIFY(!QFileInfo::exists(dir.path() + "/logs/logs.txt")); // nothing logged before the file
    }

    void log_folder_that_cannot_be_made_ends_with_status_1()
    {
        block("logs");
        QProcess process;
        process.start(install(), {});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        // With no log file to write to, the error entry has to show up on standard error in the
        // log's own format.
        const QByteArray error = process.readAllStandardError();
        QVERIFY2(error.contains("| ERROR    | main:custom_excepthook:"), error.constData());
        QVERIFY2(error.contains("Error catch! message:"), error.constData());
        QVERIFY2(error.contains("cannot create the log folder"), error.constData());
        QVERIFY(QFileInfo(dir.path() + "/configs").isDir()); // the settings came up first
    }

    // Where no window can be shown the toolkit gives up while the application
    // object is made: the reason goes to the log file, and the status is 1.
    void no_display_ends_with_status_1_and_the_reason_in_the_log()
    {
        // A runtime folder of its own keeps this start apart from the mutex of a copy running in
        // the real session.
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        QVERIFY(::chmod(QFile::encodeName(runtime.path()).constData(), 0700) == 0);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", "");
        env.insert("WAYLAND_DISPLAY", "");
        // An inherited platform such as "offscreen" would let the program start without a display.
        env.remove("QT_QPA_PLATFORM");
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(install(), {});
        QVERIFY(process.waitForFinished(30000));
        const QByteArray error = process.readAllStandardError();
        // Qt's fatal messages abort the process by default, which would count as a crash here; the
        // program has to turn that into an ordinary exit.
        QVERIFY2(process.exitStatus() == QProcess::NormalExit, error.constData());
        QCOMPARE(process.exitCode(), 1);
        QVERIFY2(!error.contains("Sanitizer") && !error.contains("runtime error:"), error.constData());

        QFile file(dir.path() + "/logs/logs.txt");
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An entry may span several lines, so the text is cut only where a line begins with a
        // date. The lookahead consumes nothing and leaves the date in its entry.
        const QStringList entries = QString::fromUtf8(file.readAll())
                                        .split(QRegularExpression(R"((?=^\d{4}-\d\d-\d\d ))",
                                                                  QRegularExpression::MultilineOption),
                                               Qt::SkipEmptyParts);
        QCOMPARE(entries.size(), 2);
        QVERIFY2(entries[0].contains("| INFO     | main:main:") && entries[0].endsWith(" - Start Tovrimex burn\r\n"),
                 qPrintable(entries[0]));
        const QString &reason = entries[1];
        QVERIFY2(reason.contains("| ERROR    | main:custom_excepthook:"), qPrintable(reason));
        // The file is read without newline translation, so these are its exact bytes: the heading
        // ends in \r\r\n, the lines after it in \r\n.
        QVERIFY2(reason.contains(" - Error catch! message:\r\r\n"
                                 "In main: constructing the application\r\n"
                                 "QtFatalMsg: "),
                 qPrintable(reason));
        QVERIFY2(reason.contains("no Qt platform plugin could be initialized"), qPrintable(reason));
        QVERIFY(reason.endsWith("\r\n\r\n"));
    }
};

// The test itself runs without a GUI application and needs no display.
QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
