#include "libs/path.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

class TestPath : public QObject
{
    Q_OBJECT

private slots:
    void base_folder_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("base");
        QTest::newRow("drive folders") << R"(D:\Apps\Board\app.exe)" << R"(D:\Apps\Board)";
        QTest::newRow("drive root") << R"(D:\app.exe)" << R"(D:\)";
        QTest::newRow("bare name") << "app.exe" << "";
        QTest::newRow("dot folder") << R"(.\app.exe)" << ".";
        QTest::newRow("forward slashes") << "D:/Apps/Board/app.exe" << "D:/Apps/Board";
        QTest::newRow("network share") << R"(\\server\share\dir\app.exe)" << R"(\\server\share\dir)";
        QTest::newRow("drive before the name") << "D:app.exe" << "D:";
        QTest::newRow("quoted") << R"("D:\Apps\Board\app.exe")" << R"(D:\Apps\Board)";
        QTest::newRow("doubled separators") << R"(D:\Apps\\app.exe)" << R"(D:\Apps)";
        QTest::newRow("posix absolute") << "/opt/board/tovrimex-downloader" << "/opt/board";
        QTest::newRow("posix root") << "/tovrimex-downloader" << "/";
        QTest::newRow("posix relative") << "./build/tovrimex-downloader" << "./build";
    }
    void base_folder()
    {
        QFETCH(QString, program);
        QFETCH(QString, base);
        QCOMPARE(ToolsPath(program).base_path, base);
    }

    void joined_paths_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("configs");
        QTest::addColumn<QString>("icon");
        QTest::newRow("no folder part") << "app.exe" << "logs" << "configs" << R"(ui\icon.ico)";
        QTest::newRow("drive root") << R"(D:\app.exe)" << R"(D:\logs)" << R"(D:\configs)" << R"(D:\ui\icon.ico)";
        QTest::newRow("bare drive") << "D:app.exe" << "D:logs" << "D:configs" << R"(D:ui\icon.ico)";
        QTest::newRow("slashes kept in the base") << "D:/Apps/Board/app.exe" << R"(D:/Apps/Board\logs)"
                                                  << R"(D:/Apps/Board\configs)" << R"(D:/Apps/Board\ui\icon.ico)";
        QTest::newRow("backslashes") << R"(D:\Apps\Board\app.exe)" << R"(D:\Apps\Board\logs)"
                                     << R"(D:\Apps\Board\configs)" << R"(D:\Apps\Board\ui\icon.ico)";
        QTest::newRow("posix root") << "/app" << "/logs" << "/configs" << R"(/ui\icon.ico)";
    }
    void joined_paths()
    {
        QFETCH(QString, program);
        const ToolsPath path(program);
        QTEST(path.log(), "log");
        QTEST(path.configs(), "configs");
        QTEST(path.icon(), "icon");
    }

    void tool_relative_to_current_dir_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<QString>("tool");
        const QString tool = R"(tools\windows\upgcmd.exe)";
        QTest::newRow("same folder") << R"(D:\Apps\Board)" << R"(D:\Apps\Board)" << false << tool;
        QTest::newRow("other branch") << R"(D:\Apps\Board)" << R"(D:\Users\me)" << false
                                      << R"(..\..\Apps\Board\tools\windows\upgcmd.exe)";
        QTest::newRow("case differs only") << R"(D:\Apps\Board)" << R"(d:\apps\board\logs)" << false
                                           << R"(..\tools\windows\upgcmd.exe)";
        QTest::newRow("drive root") << R"(D:\Apps\Board)" << R"(D:\)" << false
                                    << R"(Apps\Board\tools\windows\upgcmd.exe)";
        QTest::newRow("tool folder") << R"(D:\Apps\Board)" << R"(D:\Apps\Board\tools\windows)" << false
                                     << "upgcmd.exe";
        QTest::newRow("empty base") << "" << R"(D:\anything\at\all)" << false << tool;
        QTest::newRow("slashes in base") << "D:/Apps/Board" << R"(D:\Apps)" << false
                                         << R"(Board\tools\windows\upgcmd.exe)";
        QTest::newRow("dot and dot-dot") << R"(D:\Apps\.\Other\..\Board)" << R"(D:\Apps)" << false
                                         << R"(Board\tools\windows\upgcmd.exe)";
        QTest::newRow("other drive gives the absolute path") << R"(D:\Apps\Board)" << R"(C:\Users\me)" << false
                                                             << R"(D:\Apps\Board\tools\windows\upgcmd.exe)";
        QTest::newRow("other share") << R"(\\server\share\dir)" << R"(\\server\other)" << false
                                     << R"(\\server\share\dir\tools\windows\upgcmd.exe)";
        // A case-sensitive file system holds /opt/Board and /opt/board apart:
        // a case-blind match would lead the tool to the wrong folder.
        QTest::newRow("posix case kept apart") << "/opt/Board" << "/opt/board" << true
                                               << R"(..\Board\tools\windows\upgcmd.exe)";
        QTest::newRow("posix relative base") << "build" << "/home/me/src" << true << R"(build\tools\windows\upgcmd.exe)";
    }
    void tool_relative_to_current_dir()
    {
        QFETCH(QString, base);
        QFETCH(QString, current);
        QFETCH(bool, case_sensitive);
        const QString tool = ToolsPath::join(base, R"(tools\windows\upgcmd.exe)");
        QTEST(ToolsPath::relative_to(tool, current, case_sensitive), "tool");
    }

    // upgcmd() reads the current directory at every call.
    void tool_follows_the_current_directory()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath("app/tools/windows"));
        const QString previous = QDir::currentPath();
        const ToolsPath path(dir.path() + "/app/tovrimex-downloader");

        QVERIFY(QDir::setCurrent(dir.path() + "/app"));
        QCOMPARE(path.upgcmd(), QString(R"(tools\windows\upgcmd.exe)"));
        QVERIFY(QDir::setCurrent(dir.path() + "/app/tools/windows"));
        QCOMPARE(path.upgcmd(), QString("upgcmd.exe"));
        QVERIFY(QDir::setCurrent(dir.path()));
        QCOMPARE(path.upgcmd(), QString(R"(app\tools\windows\upgcmd.exe)"));

        const ToolsPath bare("tovrimex-downloader");
        QCOMPARE(bare.upgcmd(), QString(R"(tools\windows\upgcmd.exe)"));
        QVERIFY(QDir::setCurrent(previous));
    }

    void single_instance()
    {
        make_prj_path("/opt/board/tovrimex-downloader");
        QCOMPARE(prj_path().base_path, QString("/opt/board"));
    }
};

QTEST_GUILESS_MAIN(TestPath)
#include "tst_path.moc"
