// The whole window after what users and broken tools do to it: each case ends
// with the window still doing its work — an image described and burned.

#include "log_recorder.h"
#include "tool_window.h"

#include <QTest>

namespace {

// The window is usable: a good image is described and burned to the end.
void burn_works_afterwards(ToolWindow &tool)
{
    tool.sim.on({"-i", tool.image_path("good.img")}, SimReply().out(reports::image({{"boot", 2048}})));
    tool.sim.on({"-p", "**"}, reports::burn({"boot"}));
    tool.drop_on_image({tool.image_path("good.img")});
    QTRY_COMPARE(tool.soc()->text(), QString("chipA"));
    // The form's sample entry is another key, so this waits for a real listing.
    QTRY_COMPARE(tool.device_list()->currentText(), QString("1:7"));
    ToolWindow::click(tool.download());
    QTRY_COMPARE_WITH_TIMEOUT(tool.download()->text(), QString("Finished - Success"), 15000);
}

} // namespace

class TestWindowBadInput : public QObject
{
    Q_OBJECT

private slots:
    void unusable_settings_file_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray("{\"image_path\": \"/x");
        QTest::newRow("binary") << QByteArray("\x00\xff\x13\x37\xfe", 5);
        QTest::newRow("a JSON list") << QByteArray("[\"image_path\", 1]");
        QTest::newRow("10 MB of nothing useful") << QByteArray(10 * 1024 * 1024, '[');
    }
    void unusable_settings_file()
    {
        QFETCH(QByteArray, settings);
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"1:7"}})));
        tool.save_settings(settings);
        tool.start();
        QCOMPARE(tool.settings_file(), QByteArray("{\"burn_auto_download\": false}"));
        burn_works_afterwards(tool);
    }

    // A folder whose name ends in ".img" is dropped: the tool cannot describe
    // it, the path turns red, and nothing else changes.
    void folder_named_like_an_image()
    {
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"1:7"}})));
        tool.sim.on({"-i", "**"}, SimReply().out("upgcmd: cannot read the image\n").exit(1));
        QVERIFY(QDir().mkpath(tool.image_path("x.img")));
        tool.start();
        tool.drop_on_image({tool.image_path("x.img")});
        QCOMPARE(tool.image_label()->text(), tool.image_path("x.img"));
        QCOMPARE(tool.image_label()->palette().color(QPalette::WindowText), QColor("red"));
        QCOMPARE(tool.soc()->text(), QString("-"));
        QVERIFY(!tool.settings_file().contains("x.img"));
        tool.sim.clear_rules();
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"1:7"}})));
        burn_works_afterwards(tool);
    }

    // A tool that hangs while it describes the image gives the window back at
    // the bound of collected runs; one that hangs while it lists holds up no
    // burn.
    void tool_that_never_ends()
    {
        ChipBurn::set_collect_timeout_for_tests(std::chrono::milliseconds(1500));
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        tool.sim.on({"-l"}, {SimReply().out(reports::usb({{"1:7"}})), SimReply().hang()});
        tool.sim.on({"-i", tool.image_path("hangs.img")}, SimReply().hang());
        LogRecorder log;
        tool.start();
        tool.drop_on_image({tool.image_path("hangs.img")});
        QCOMPARE(tool.image_label()->palette().color(QPalette::WindowText), QColor("red"));
        QVERIFY(!log.matching(spdlog::level::err, "exec command did not end within").isEmpty());
        burn_works_afterwards(tool);
        ChipBurn::set_collect_timeout_for_tests(std::chrono::milliseconds(60000));
    }

    // Without any tool the window opens, lists nothing and refuses to burn;
    // once a tool is there, everything works.
    void missing_tool()
    {
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        QVERIFY(QFile::rename(tool.sim.tool_file(), tool.sim.tool_file() + ".away"));
        LogRecorder log;
        tool.start();
        QTRY_VERIFY(!log.matching(spdlog::level::err, "exec cmd -l failed").isEmpty());
        tool.drop_on_image({tool.image_path("good.img")});
        QCOMPARE(tool.image_label()->palette().color(QPalette::WindowText), QColor("red"));
        ToolWindow::click(tool.download());
        QTRY_VERIFY(!log.matching(spdlog::level::err, "Not select valid image").isEmpty());
        QCOMPARE(tool.download()->text(), QString("Download/烧录"));

        QVERIFY(QFile::rename(tool.sim.tool_file() + ".away", tool.sim.tool_file()));
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"1:7"}})));
        burn_works_afterwards(tool);
    }
};

QTEST_MAIN(TestWindowBadInput)
#include "tst_window_bad_input.moc"
