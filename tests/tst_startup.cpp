#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The built program, started from a temporary base folder: argv[0] is the
// link's path, so every file of the program is looked for there.
class TestStartup : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString install()
    {
        const QString program = dir.path() + "/tovrimex-downloader";
        QFile::remove(program);
        if (!QFile::link(QStringLiteral(TOVRIMEX_PROGRAM), program))
            return {};
        return program;
    }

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
        const QByteArray error = process.readAllStandardError();
        QVERIFY2(error.contains("| ERROR    | main:custom_excepthook:"), error.constData());
        QVERIFY2(error.contains("Error catch! message:"), error.constData());
        QVERIFY2(error.contains("cannot create the log folder"), error.constData());
        QVERIFY(QFileInfo(dir.path() + "/configs").isDir()); // the settings came up first
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
