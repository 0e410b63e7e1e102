#include "libs/path.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the platform the test runs on expects.
template <typename Expected>
Expected on_this_platform(const Expected &windows, const Expected &elsewhere)
{
    return native_path_rules == PathRules::windows ? windows : elsewhere;
}

const PathRules both_rules[] = {PathRules::windows, PathRules::posix};

} // namespace

class TestPath : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the result by the Windows rules and by the rules
    // elsewhere, where only "/" separates and a backslash or a drive letter
    // is part of a name. Both are checked on every platform, and the
    // program's own paths follow the platform's.
    void base_folder_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("posix");
        QTest::newRow("drive folders") << R"(D:\Apps\Board\app.exe)" << R"(D:\Apps\Board)" << "";
        QTest::newRow("drive root") << R"(D:\app.exe)" << R"(D:\)" << "";
        QTest::newRow("bare name") << "app.exe" << "" << "";
        QTest::newRow("dot folder") << R"(.\app.exe)" << "." << "";
        QTest::newRow("forward slashes") << "D:/Apps/Board/app.exe" << "D:/Apps/Board" << "D:/Apps/Board";
        QTest::newRow("network share") << R"(\\server\share\dir\app.exe)" << R"(\\server\share\dir)" << "";
        QTest::newRow("drive before the name") << "D:app.exe" << "D:" << "";
        QTest::newRow("drive root written with a slash") << "D:/app.exe" << "D:/" << "D:";
        QTest::newRow("quoted") << R"("D:\Apps\Board\app.exe")" << R"(D:\Apps\Board)" << "";
        QTest::newRow("doubled separators") << R"(D:\Apps\\app.exe)" << R"(D:\Apps)" << "";
        QTest::newRow("posix absolute") << "/opt/board/tovrimex-downloader" << "/opt/board" << "/opt/board";
        QTest::newRow("posix root") << "/tovrimex-downloader" << "/" << "/";
        QTest::newRow("posix relative") << "./build/tovrimex-downloader" << "./build" << "./build";
        QTest::newRow("backslash in a folder name") << R"(/tmp/x/a\b/tovrimex-downloader)" << R"(/tmp/x/a\b)"
                                                    << R"(/tmp/x/a\b)";
        QTest::newRow("backslash in the program's name") << R"(/tmp/x/a\tovrimex-downloader)" << "/tmp/x/a"
                                                         << "/tmp/x";
        QTest::newRow("folder name ending in a backslash") << R"(/opt/a\/app)" << "/opt/a" << R"(/opt/a\)";
    }
    void base_folder()
    {
        QFETCH(QString, program);
        QFETCH(QString, windows);
        QFETCH(QString, posix);
        QCOMPARE(ToolsPath(program, PathRules::windows).base_path, windows);
        QCOMPARE(ToolsPath(program, PathRules::posix).base_path, posix);
        QCOMPARE(ToolsPath(program).base_path, on_this_platform(windows, posix));
    }

    // The log folder, the settings folder and the icon, in this order.
    void joined_paths_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<QStringList>("posix");
        const QStringList bare{"logs", "configs", "ui/icon.ico"};
        QTest::newRow("no folder part") << "app.exe" << QStringList{"logs", "configs", R"(ui\icon.ico)"} << bare;
        QTest::newRow("drive root") << R"(D:\app.exe)"
                                    << QStringList{R"(D:\logs)", R"(D:\configs)", R"(D:\ui\icon.ico)"} << bare;
        QTest::newRow("bare drive") << "D:app.exe" << QStringList{"D:logs", "D:configs", R"(D:ui\icon.ico)"} << bare;
        QTest::newRow("slashes kept in the base")
            << "D:/Apps/Board/app.exe"
            << QStringList{R"(D:/Apps/Board\logs)", R"(D:/Apps/Board\configs)", R"(D:/Apps/Board\ui\icon.ico)"}
            << QStringList{"D:/Apps/Board/logs", "D:/Apps/Board/configs", "D:/Apps/Board/ui/icon.ico"};
        QTest::newRow("backslashes")
            << R"(D:\Apps\Board\app.exe)"
            << QStringList{R"(D:\Apps\Board\logs)", R"(D:\Apps\Board\configs)", R"(D:\Apps\Board\ui\icon.ico)"}
            << bare;
        QTest::newRow("posix root") << "/app" << QStringList{"/logs", "/configs", R"(/ui\icon.ico)"}
                                    << QStringList{"/logs", "/configs", "/ui/icon.ico"};
        QTest::newRow("backslash in a folder name")
            << R"(/tmp/x/a\b/tovrimex-downloader)"
            << QStringList{R"(/tmp/x/a\b\logs)", R"(/tmp/x/a\b\configs)", R"(/tmp/x/a\b\ui\icon.ico)"}
            << QStringList{R"(/tmp/x/a\b/logs)", R"(/tmp/x/a\b/configs)", R"(/tmp/x/a\b/ui/icon.ico)"};
        QTest::newRow("folder name ending in a backslash")
            << R"(/opt/a\/app)" << QStringList{R"(/opt/a\logs)", R"(/opt/a\configs)", R"(/opt/a\ui\icon.ico)"}
            << QStringList{R"(/opt/a\/logs)", R"(/opt/a\/configs)", R"(/opt/a\/ui/icon.ico)"};
    }
    void joined_paths()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, windows);
        QFETCH(QStringList, posix);
        for (const PathRules rules : both_rules) {
            const ToolsPath path(program, rules);
            QCOMPARE((QStringList{path.log(), path.configs(), path.icon()}),
                     rules == PathRules::windows ? windows : posix);
        }
        const ToolsPath native(program);
        QCOMPARE((QStringList{native.log(), native.configs(), native.icon()}), on_this_platform(windows, posix));
    }

    // Off Windows a base written in the Windows form is one relative folder
    // name, so the tool lies below the current directory whatever that is.
    void tool_relative_to_current_dir_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("case_sensitive");
        QTest::addColumn<QString>("windows");
        QTest::addColumn<QString>("posix");
        const QString tool = R"(tools\windows\upgcmd.exe)";
        const QString board = R"(D:\Apps\Board/tools/windows/upgcmd.exe)";
        QTest::newRow("same folder") << R"(D:\Apps\Board)" << R"(D:\Apps\Board)" << false << tool << board;
        QTest::newRow("other branch") << R"(D:\Apps\Board)" << R"(D:\Users\me)" << false
                                      << R"(..\..\Apps\Board\tools\windows\upgcmd.exe)" << board;
        QTest::newRow("case differs only") << R"(D:\Apps\Board)" << R"(d:\apps\board\logs)" << false
                                           << R"(..\tools\windows\upgcmd.exe)" << board;
        QTest::newRow("drive root") << R"(D:\Apps\Board)" << R"(D:\)" << false
                                    << R"(Apps\Board\tools\windows\upgcmd.exe)" << board;
        QTest::newRow("tool folder") << R"(D:\Apps\Board)" << R"(D:\Apps\Board\tools\windows)" << false
                                     << "upgcmd.exe" << board;
        QTest::newRow("empty base") << "" << R"(D:\anything\at\all)" << false << tool << "tools/windows/upgcmd.exe";
        QTest::newRow("slashes in base") << "D:/Apps/Board" << R"(D:\Apps)" << false
                                         << R"(Board\tools\windows\upgcmd.exe)"
                                         << "D:/Apps/Board/tools/windows/upgcmd.exe";
        QTest::newRow("dot and dot-dot") << R"(D:\Apps\.\Other\..\Board)" << R"(D:\Apps)" << false
                                         << R"(Board\tools\windows\upgcmd.exe)"
                                         << R"(D:\Apps\.\Other\..\Board/tools/windows/upgcmd.exe)";
        QTest::newRow("other drive gives the absolute path") << R"(D:\Apps\Board)" << R"(C:\Users\me)" << false
                                                             << R"(D:\Apps\Board\tools\windows\upgcmd.exe)"
                                                             << board;
        QTest::newRow("other share") << R"(\\server\share\dir)" << R"(\\server\other)" << false
                                     << R"(\\server\share\dir\tools\windows\upgcmd.exe)"
                                     << R"(\\server\share\dir/tools/windows/upgcmd.exe)";
        // A case-sensitive file system holds /opt/Board and /opt/board apart:
        // a case-blind match would lead the tool to the wrong folder.
        QTest::newRow("posix case kept apart") << "/opt/Board" << "/opt/board" << true
                                               << R"(..\Board\tools\windows\upgcmd.exe)"
                                               << "../Board/tools/windows/upgcmd.exe";
        QTest::newRow("posix relative base") << "build" << "/home/me/src" << true << R"(build\tools\windows\upgcmd.exe)"
                                             << "build/tools/windows/upgcmd.exe";
        QTest::newRow("posix same folder") << "/opt/board" << "/opt/board" << true << tool
                                           << "tools/windows/upgcmd.exe";
        QTest::newRow("posix root as current") << "/opt/board" << "/" << true
                                               << R"(opt\board\tools\windows\upgcmd.exe)"
                                               << "opt/board/tools/windows/upgcmd.exe";
        QTest::newRow("backslash in a base folder name") << R"(/tmp/x/a\b)" << "/tmp/x" << true
                                                         << R"(a\b\tools\windows\upgcmd.exe)"
                                                         << R"(a\b/tools/windows/upgcmd.exe)";
        // By the Windows rules "a\b" is the folder b in a; off Windows a and
        // "a\b" are two folders side by side.
        QTest::newRow("current folder named like the part before the backslash")
            << R"(/tmp/x/a\b)" << "/tmp/x/a" << true << R"(b\tools\windows\upgcmd.exe)"
            << R"(../a\b/tools/windows/upgcmd.exe)";
    }
    void tool_relative_to_current_dir()
    {
        QFETCH(QString, base);
        QFETCH(QString, current);
        QFETCH(bool, case_sensitive);
        QFETCH(QString, windows);
        QFETCH(QString, posix);
        for (const PathRules rules : both_rules) {
            const QString relative = rules == PathRules::windows ? R"(tools\windows\upgcmd.exe)"
                                                                 : "tools/windows/upgcmd.exe";
            const QString tool = ToolsPath::join(base, relative, rules);
            QCOMPARE(ToolsPath::relative_to(tool, current, case_sensitive, rules),
                     rules == PathRules::windows ? windows : posix);
        }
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
        QCOMPARE(path.upgcmd(), on_this_platform<QString>(R"(tools\windows\upgcmd.exe)", "tools/windows/upgcmd.exe"));
        QVERIFY(QDir::setCurrent(dir.path() + "/app/tools/windows"));
        QCOMPARE(path.upgcmd(), QString("upgcmd.exe"));
        QVERIFY(QDir::setCurrent(dir.path()));
        QCOMPARE(path.upgcmd(),
                 on_this_platform<QString>(R"(app\tools\windows\upgcmd.exe)", "app/tools/windows/upgcmd.exe"));

        const ToolsPath bare("tovrimex-downloader");
        QCOMPARE(bare.upgcmd(), on_this_platform<QString>(R"(tools\windows\upgcmd.exe)", "tools/windows/upgcmd.exe"));
        QVERIFY(QDir::setCurrent(previous));
    }

    // A base folder whose name holds a backslash: off Windows the tool and
    // the folders are found under that very folder.
    void tool_under_a_folder_named_with_a_backslash()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString base = dir.path() + R"(/a\b)";
        QVERIFY(QDir(base).mkpath("tools/windows"));
        const QString previous = QDir::currentPath();
        const ToolsPath path(base + "/tovrimex-downloader");

        QVERIFY(QDir::setCurrent(dir.path()));
        const QString tool = path.upgcmd();
        QCOMPARE(tool,
                 on_this_platform<QString>(R"(a\b\tools\windows\upgcmd.exe)", R"(a\b/tools/windows/upgcmd.exe)"));
        QVERIFY2(QFileInfo(tool).dir().exists(), qPrintable(tool));
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(QFileInfo(path.log()).absolutePath(), QFileInfo(base).absoluteFilePath());
    }

    void single_instance()
    {
        make_prj_path("/opt/board/tovrimex-downloader");
        QCOMPARE(prj_path().base_path, QString("/opt/board"));
    }
};

QTEST_GUILESS_MAIN(TestPath)
#include "tst_path.moc"
