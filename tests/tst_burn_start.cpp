// Download, the two burn options and the automatic download, on the whole
// window with the board simulator playing the upgrade tool. Every action is a
// user's: clicks on the button, the boxes and the partition list, choices in
// the device list's pop-up.

#include "log_recorder.h"
#include "tool_window.h"

#include <QTest>

namespace {

// The order counts: the tests take row 0 of the partition list as select-all and rows 1 to 3 as
// these names, so row 2 stands for "system". Reordering them breaks the expected skip lists.
const QStringList kPartitions = {"boot", "system", "data"};

// Pairs each name with the same size of 4096, which is enough for an image report here, since
// these tests check partition names and burn commands but no sizes.
QList<std::pair<QString, quint64>> sized(const QStringList &names)
{
    QList<std::pair<QString, quint64>> result;
    for (const QString &name : names)
        result.append({name, 4096});
    return result;
}

// Drops level, module and function, so that a whole list of entries can be compared with a plain
// string list in one check.
QStringList messages(const QList<LogRecorder::Entry> &entries)
{
    QStringList result;
    for (const LogRecorder::Entry &entry : entries)
        result.append(entry.message);
    return result;
}

// What the window logged of its burn controls, in order.
QStringList burn_lines(LogRecorder &log)
{
    // The skip line is matched by its beginning because its tail is the list under test. The other
    // three are compared whole, so a changed wording drops out of the result and fails the
    // comparison.
    QStringList result;
    for (const LogRecorder::Entry &entry : log.entries()) {
        if (entry.module != "main")
            continue;
        if (entry.message.startsWith("start burn, skip: ") || entry.message == "TovrimexBurn auto burn by boot"
            || entry.message == "Not select valid image" || entry.message == "Not detect valid chip")
            result.append(entry.message);
    }
    return result;
}

// Keeps the recorded tool runs whose first argument is "-p", in the order they were recorded,
// which leaves image descriptions and resets out. value(0) gives an empty string for a run without
// arguments, so such a run is passed over.
QList<QStringList> burns(const ToolWindow &tool)
{
    QList<QStringList> result;
    for (const QStringList &args : tool.commands())
        if (args.value(0) == "-p")
            result.append(args);
    return result;
}

} // namespace

// Each test builds its own window and simulator, so no saved setting or rule passes from one to
// the next. Where a LogRecorder is used, it is declared before the window and so exists before the
// first entry and outlives the window.
class TestBurnStart : public QObject
{
    Q_OBJECT

    // A window with `boards` on USB and, when `described`, the saved image
    // holding `partitions` described at start; burns succeed.
    static void open(ToolWindow &tool, const QList<reports::Board> &boards, bool described = true,
                     const QStringList &partitions = kPartitions)
    {
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        // The rules go in before start(), so that the first listing and the description of the
        // saved image already find their answers.
        tool.sim.on({"-l"}, SimReply().out(reports::usb(boards)));
        tool.sim.on({"-i", "*"}, SimReply().out(reports::image(sized(partitions))));
        tool.sim.on({"-p", "**"}, reports::burn(partitions));
        tool.sim.on({"shcmd", "reset"}, SimReply());
        // The saved path is what makes the window describe an image at start. Without it the "-i"
        // rule stays unused and a burn request ends in "Not select valid image".
        if (described)
            tool.save_settings("{\"image_path\": \"" + tool.image_path().toUtf8() + "\"}");
        tool.start();
        // The form's sample entry goes at the first tick.
        QTRY_COMPARE(tool.device_status()->text(), QString(boards.isEmpty() ? "设备未连接" : "设备已连接"));
        // Waiting for the count matters for an empty board list too: it reaches 0 only when the
        // sample entry has gone, so a test that begins without boards really begins with an empty
        // list.
        QTRY_COMPARE(tool.device_list()->count(), int(boards.size()));
    }

private slots:
    // ---- Download

    void download_burns_the_image_into_the_listed_device()
    {
        LogRecorder log;
        ToolWindow tool;
        open(tool, {{"2:1-2"}});
        tool.click(tool.download());
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        // With no partition unticked the command has no "-s" at all, while the log line below is
        // still written, with nothing after its colon.
        QCOMPARE(burns(tool), (QList<QStringList>{{"-p", "-d", "2:1-2", "image", tool.image_path()}}));
        const auto lines = log.matching(spdlog::level::info, "start burn, skip: ");
        QCOMPARE(messages(lines), QStringList{"start burn, skip: "});
        QCOMPARE(lines.first().module, QString("main"));
        QCOMPARE(lines.first().function, QString("__start_burn"));
    }

    void skip_list_data()
    {
        // Each number is one click, and a click toggles the row. In {3, 2, 3} the third partition
        // goes off and on again while the second stays off, which leaves "system,".
        QTest::addColumn<QList<int>>("clicked_rows");
        QTest::addColumn<QString>("skip");
        QTest::newRow("every partition ticked") << QList<int>{} << "";
        QTest::newRow("one unticked") << QList<int>{1} << "boot,";
        QTest::newRow("second and third unticked") << QList<int>{2, 3} << "system,data,";
        QTest::newRow("all unticked") << QList<int>{1, 2, 3} << "boot,system,data,";
        QTest::newRow("select-all unticked, partitions ticked") << QList<int>{0} << "";
        QTest::newRow("unticked and ticked again") << QList<int>{3, 2, 3} << "system,";
    }
    // The partitions left unticked go out as the skip list, each followed by
    // ","; the select-all row never counts.
    void skip_list()
    {
        QFETCH(QList<int>, clicked_rows);
        QFETCH(QString, skip);
        LogRecorder log;
        ToolWindow tool;
        open(tool, {{"2:1-2"}});
        for (int row : clicked_rows)
            tool.click_partition(row);
        // The select-all box ends unticked after each non-empty series, whether it was clicked
        // itself or lost its tick because a partition was left out.
        QCOMPARE(tool.partitions()->item(0, 0)->checkState(), clicked_rows.isEmpty() ? Qt::Checked : Qt::Unchecked);

        tool.click(tool.download());
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QStringList expected = {"-p", "-d", "2:1-2"};
        // For rows 2 and 3 the command becomes -p -d 2:1-2 -s system,data, image and the path. For
        // an empty list both the option and its value are left out; an empty argument would not
        // match.
        if (!skip.isEmpty())
            expected << "-s" << skip;
        expected << "image" << tool.image_path();
        QCOMPARE(burns(tool), QList<QStringList>{expected});
        QCOMPARE(burn_lines(log), QStringList{"start burn, skip: " + skip});
    }

    void download_refused_without_an_image_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QByteArray>("report");
        QTest::newRow("none chosen") << QByteArray() << QByteArray();
        // Here a path is saved, but the report has a header and no component, so the description
        // fails. The row shows that a path alone does not allow a burn.
        QTest::newRow("saved image not described")
            << QByteArray("{\"image_path\": \"/images/broken.img\"}") << QByteArray("Image header:\n  platform : x\n");
    }
    void download_refused_without_an_image()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, report);
        LogRecorder log;
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"2:1-2"}})));
        tool.sim.on({"-i", "*"}, SimReply().out(report));
        // A burn would be answered normally if one were sent, so the empty burn list further down
        // comes from the refusal and not from a tool that could not reply.
        tool.sim.on({"-p", "**"}, reports::burn({"boot"}));
        if (!settings.isEmpty())
            tool.save_settings(settings);
        tool.start();
        QTRY_COMPARE(tool.device_status()->text(), QString("设备已连接"));

        tool.click(tool.download());
        // The wait has to come before the look at the commands: right after the click, a burn
        // still queued would not be recorded yet and its absence would prove nothing.
        QVERIFY(tool.settle());
        QCOMPARE(burn_lines(log), QStringList{"Not select valid image"});
        QCOMPARE(log.matching(spdlog::level::err, "Not select valid image").size(), 1);
        QVERIFY(burns(tool).isEmpty());
        // A refusal leaves the button with its idle label and enabled, so the user can choose an
        // image and click again.
        QCOMPARE(tool.download()->text(), QString("Download/烧录"));
        QVERIFY(tool.download()->isEnabled());
    }

    // In USB mode the engine's device table decides, not the list: before the
    // first listing has come in, the list still shows the form's sample entry.
    void download_refused_without_a_device()
    {
        LogRecorder log;
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        // The listing is held back until "listed" is released, which keeps the engine's table
        // empty for as long as the first part of the test needs.
        tool.sim.on({"-l"}, SimReply().wait_for("listed").out(reports::usb({{"2:1-2"}})));
        tool.sim.on({"-i", "*"}, SimReply().out(reports::image(sized(kPartitions))));
        tool.sim.on({"-p", "**"}, reports::burn(kPartitions));
        tool.save_settings("{\"image_path\": \"" + tool.image_path().toUtf8() + "\"}");
        tool.start();
        // The sample entry has the same text as the board that is listed later. The list therefore
        // looks equal before and after the listing, and only the engine's table tells the two
        // clicks apart.
        QCOMPARE(tool.device_list()->currentText(), QString("2:1-2"));

        tool.click(tool.download());
        // Checked without waiting, because the refusal is logged before the click returns.
        QCOMPARE(burn_lines(log), QStringList{"Not detect valid chip"});
        QCOMPARE(log.matching(spdlog::level::err, "Not detect valid chip").size(), 1);

        tool.sim.release("listed");
        QVERIFY(tool.settle());
        QCOMPARE(tool.device_list()->currentText(), QString("2:1-2"));
        // The refused click is not kept for later: the board is known by now, and still nothing
        // burns until the button is clicked again.
        QVERIFY(burns(tool).isEmpty());
        tool.click(tool.download()); // now the engine knows the board
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QCOMPARE(burns(tool).size(), 1);
    }

    // The engine marks the burn pending before the click returns: the second
    // click finds it so, is dropped, and is logged all the same.
    void two_clicks_make_one_burn()
    {
        LogRecorder log;
        ToolWindow tool;
        open(tool, {{"2:1-2"}});
        tool.click(tool.download());
        tool.click(tool.download());
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        // The first burn's success could be seen while a second one was still waiting. After
        // settling, such a burn would have been recorded, so the count of 1 is conclusive.
        QVERIFY(tool.settle());
        QCOMPARE(burns(tool).size(), 1);
        QCOMPARE(burn_lines(log), (QStringList{"start burn, skip: ", "start burn, skip: "}));
    }

    // ---- the two options

    void options_are_stored_data()
    {
        QTest::addColumn<QByteArray>("saved");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QByteArray>("file");
        // A single click on one box writes the other box's value too, here a 0 for a reset option
        // that was never stored.
        QTest::newRow("automatic download ticked, reset never stored")
            << QByteArray() << QStringList{"auto"} << QByteArray("{\"burn_auto_download\": 1, \"burn_reboot\": 0}");
        QTest::newRow("reset ticked") << QByteArray() << QStringList{"reboot"}
                                      << QByteArray("{\"burn_auto_download\": 0, \"burn_reboot\": 1}");
        QTest::newRow("both ticked, then automatic download unticked")
            << QByteArray() << QStringList{"auto", "reboot", "auto"}
            << QByteArray("{\"burn_auto_download\": 0, \"burn_reboot\": 1}");
        // The file is compared byte for byte, so the order of the keys counts: a key that is
        // already there keeps its place and the missing one is added behind it.
        QTest::newRow("saved reset unticked")
            << QByteArray("{\"burn_reboot\": 1}") << QStringList{"reboot"}
            << QByteArray("{\"burn_reboot\": 0, \"burn_auto_download\": 0}");
        // The saved 1 does not tick the box at start. One click therefore turns it on and writes
        // 1; if the value had been restored, the same click would have written 0.
        QTest::newRow("saved automatic download is off at start, ticked again")
            << QByteArray("{\"burn_auto_download\": 1, \"burn_reboot\": 0}") << QStringList{"auto"}
            << QByteArray("{\"burn_auto_download\": 1, \"burn_reboot\": 0}");
    }
    // Either box writes both settings, as 1 or 0, from the boxes' states.
    void options_are_stored()
    {
        QFETCH(QByteArray, saved);
        QFETCH(QStringList, clicks);
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        // No board is listed in this test: storing the options depends neither on a device nor on
        // an image.
        tool.sim.on({"-l"}, SimReply());
        if (!saved.isEmpty())
            tool.save_settings(saved);
        tool.start();
        for (const QString &box : clicks)
            tool.click(box == "auto" ? tool.auto_download() : tool.reboot());
        QTEST(tool.settings_file(), "file");
    }

    // The reset follows a burn only when the option was set at the click.
    void reset_after_the_burn_data()
    {
        QTest::addColumn<QByteArray>("saved");
        // Stands for one click on the box, which toggles it. With the option saved as on, the
        // click turns it off, hence true here and no reset in the last row.
        QTest::addColumn<bool>("tick_reset");
        QTest::addColumn<bool>("reset");
        QTest::newRow("never stored") << QByteArray() << false << false;
        QTest::newRow("ticked now") << QByteArray() << true << true;
        QTest::newRow("saved on") << QByteArray("{\"burn_reboot\": 1}") << false << true;
        QTest::newRow("saved on, unticked now") << QByteArray("{\"burn_reboot\": 1}") << true << false;
    }
    void reset_after_the_burn()
    {
        QFETCH(QByteArray, saved);
        QFETCH(bool, tick_reset);
        ToolWindow tool;
        QVERIFY2(tool.ready(), qPrintable(tool.error()));
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"2:1-2"}})));
        tool.sim.on({"-i", "*"}, SimReply().out(reports::image(sized({"boot"}))));
        tool.sim.on({"-p", "**"}, reports::burn({"boot"}));
        tool.sim.on({"shcmd", "reset"}, SimReply());
        // Puts the image path into the saved object by cutting off its closing brace. From {} only
        // "{" is left, so no comma is added; from {"burn_reboot": 1} more than one character is
        // left, and the path follows after ", ".
        QByteArray settings = saved.isEmpty() ? QByteArray("{}") : saved;
        settings.chop(1);
        settings += QByteArray(settings.size() > 1 ? ", " : "") + "\"image_path\": \"" + tool.image_path().toUtf8()
                    + "\"}";
        tool.save_settings(settings);
        tool.start();
        QTRY_COMPARE(tool.device_status()->text(), QString("设备已连接"));
        if (tick_reset)
            tool.click(tool.reboot());

        tool.click(tool.download());
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QVERIFY(tool.settle()); // a reset queued behind the burn has run by now
        QList<QStringList> expected = {{"-p", "-d", "2:1-2", "image", tool.image_path()}};
        QFETCH(bool, reset);
        if (reset)
            expected.append(QStringList{"shcmd", "reset"});
        // The whole sequence is compared, not just the burns, so this also proves that the reset
        // comes after the burn and that nothing else was run. Listings do not show up in
        // commands().
        QList<QStringList> after_start = tool.commands();
        after_start.removeFirst(); // the description of the saved image
        QCOMPARE(after_start, expected);
    }

    // ---- automatic download

    void ticking_automatic_download_starts_nothing()
    {
        // The board is already listed and selected. Ticking the box does not change the list's
        // index, and it is an index change that asks for a burn.
        ToolWindow tool;
        open(tool, {{"2:1-2"}});
        tool.click(tool.auto_download());
        QVERIFY(tool.settle());
        QVERIFY(burns(tool).isEmpty());
    }

    // A board that arrives while automatic download is on is burned at once,
    // once; with the box unticked again, the next arrival is only shown.
    void arriving_board_is_burned()
    {
        LogRecorder log;
        ToolWindow tool;
        // Starting without boards makes the later arrival a real change from 0 to 1 entries, which
        // is what triggers the request.
        open(tool, {});
        tool.click(tool.auto_download());
        QVERIFY(tool.settle());
        QCOMPARE(tool.device_list()->count(), 0);

        // Replaces the empty listing by one with a board. The "-i" rule is not set again, because
        // the image was described at start and the engine keeps that description.
        tool.sim.clear_rules();
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"2:1-2"}})));
        tool.sim.on({"-p", "**"}, reports::burn(kPartitions));
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QVERIFY(tool.settle());
        QCOMPARE(burns(tool), (QList<QStringList>{{"-p", "-d", "2:1-2", "image", tool.image_path()}}));
        QCOMPARE(burn_lines(log), (QStringList{"start burn, skip: ", "TovrimexBurn auto burn by boot"}));

        tool.click(tool.auto_download());
        tool.sim.clear_rules();
        // A second board makes the list refill once more, so an index change does take place with
        // the box unticked, and the burn count must still be 1 afterwards.
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"2:1-2"}, {"1:4"}})));
        QTRY_COMPARE(tool.device_list()->count(), 2);
        QVERIFY(tool.settle());
        QCOMPARE(burns(tool).size(), 1);
    }

    // After a refill the first listed board gets the request, whichever board
    // arrived; the previous selection, made current again, asks too, and the
    // engine drops that second request while the first burn is pending.
    void refill_asks_for_the_first_listed_board()
    {
        LogRecorder log;
        ToolWindow tool;
        open(tool, {{"1:1"}, {"1:2"}});
        // Chosen before the box is ticked, so this index change burns nothing. It makes "1:2" the
        // selection that the refill has to restore.
        QVERIFY(ToolWindow::choose(tool.device_list(), "1:2"));
        tool.click(tool.auto_download());
        QVERIFY(tool.settle());
        QVERIFY(burns(tool).isEmpty());

        tool.sim.clear_rules();
        tool.sim.on({"-l"}, SimReply().out(reports::usb({{"1:1"}, {"1:2"}, {"1:3"}})));
        tool.sim.on({"-p", "**"}, reports::burn(kPartitions));
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QVERIFY(tool.settle());
        QCOMPARE(tool.device_list()->currentText(), QString("1:2"));
        // The refill makes "1:1" current first and then returns to "1:2". Both ask, which gives
        // the two pairs of log lines below, but the command names "1:1" because its request came
        // first.
        QCOMPARE(burns(tool), (QList<QStringList>{{"-p", "-d", "1:1", "image", tool.image_path()}}));
        QCOMPARE(burn_lines(log), (QStringList{"start burn, skip: ", "TovrimexBurn auto burn by boot",
                                               "start burn, skip: ", "TovrimexBurn auto burn by boot"}));
    }

    void picking_another_board_burns_it()
    {
        LogRecorder log;
        ToolWindow tool;
        open(tool, {{"1:1"}, {"1:2"}});
        tool.click(tool.auto_download());
        QVERIFY(ToolWindow::choose(tool.device_list(), "1:2"));
        // Compared right after the choice: the request is made while the choice is being handled
        // and not at a later tick.
        QCOMPARE(burn_lines(log), (QStringList{"start burn, skip: ", "TovrimexBurn auto burn by boot"}));
        QTRY_COMPARE(tool.download()->text(), QString("Finished - Success"));
        QCOMPARE(burns(tool), (QList<QStringList>{{"-p", "-d", "1:2", "image", tool.image_path()}}));
    }

    // Every index change is tried, whatever stops the burn.
    void automatic_download_without_an_image()
    {
        LogRecorder log;
        ToolWindow tool;
        open(tool, {{"1:1"}, {"1:2"}}, false);
        tool.click(tool.auto_download());
        QVERIFY(ToolWindow::choose(tool.device_list(), "1:2"));
        // The second line follows the refusal as well, so it reports that an automatic burn was
        // tried and does not mean that one was started.
        QCOMPARE(burn_lines(log), (QStringList{"Not select valid image", "TovrimexBurn auto burn by boot"}));
        QVERIFY(tool.settle());
        QVERIFY(burns(tool).isEmpty());
    }
};

// The tests click real widgets, so they need the application object with a user interface that
// this macro creates.
QTEST_MAIN(TestBurnStart)
#include "tst_burn_start.moc"
