// scripts/demo-tool, which scripts/run calls: the board simulator goes beside
// the program as its upgrade tool only where no tool is, a tool of the user's
// is never touched, and the demonstration board it plays is one that the
// program can show from end to end.

#include "libs/burn_line_parser.h"
#include "libs/chip_burn.h"
#include "libs/path.h"
#include "libs/usb_listing_parser.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <fstream>

#ifndef TOVRIMEX_SIMULATOR
#error "the board simulator is not built"
#endif

// Qt Test runs the slots in declaration order, with init() before every test function and every
// data row, so each run starts in an empty folder of its own. A test may plant files there, then
// calls run_script() and compares what lies on disk, byte for byte, with what should be there.
class TestDemoTool : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void installs_the_simulator_where_no_tool_is();
    void keeps_its_own_copy_up_to_date();
    void never_touches_another_tool_data();
    void never_touches_another_tool();
    void demonstration_board_is_listed_and_its_images_described();
    void demonstration_burn_goes_through_the_described_partitions();

private:
    struct Result
    {
        // Stays -1 when the script did not end in time or was ended by a signal, so a comparison
        // with 0 fails then too.
        int status = -1;
        QString out;
    };
    Result run_script();
    // Needs init() to have run, since base is null before that. The result belongs to the current
    // test's folder and must not be kept for another test.
    QString path(const QString &relative) const { return QDir(base->path()).filePath(relative); }
    QString tool() const { return path("tools/windows/upgcmd.exe"); }
    // Holds the checksum line of the tool that the script put in place; the tests tell the
    // script's own copy from another tool by whether the two agree.
    QString marker() const { return path("tools/windows/demo-simulator.sha256"); }

    // Owns the folder on disk: replacing or destroying the object removes the folder with
    // everything in it.
    std::unique_ptr<QTemporaryDir> base;
};

namespace {

// A file that is missing or cannot be opened gives the same empty array as an empty file.
QByteArray bytes_of(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Creates the missing parent folders first, because opening a file for writing does not. An
// existing file is overwritten from its start; a failed open or a short write gives false.
bool write_file(const QString &file, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// 64 lower-case hex digits and a newline, 65 bytes in all. The marker is compared byte for byte,
// so the newline counts.
QByteArray checksum_line(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '\n';
}

// Reads the scenario from the source tree, not the installed copy. A missing or malformed file
// makes parse() throw.
nlohmann::json demo_scenario()
{
    std::ifstream in(TOVRIMEX_SOURCE_DIR "/scripts/demo_scenario.json");
    return nlohmann::json::parse(in);
}

} // namespace

void TestDemoTool::init()
{
#ifndef __linux__
    QSKIP("scripts/demo-tool is a POSIX shell script");
#endif
    // The new folder is made before the old one is deleted, so two tests in a row never share a
    // path.
    base = std::make_unique<QTemporaryDir>();
    QVERIFY(base->isValid());
}

// Runs the script to its end with the test's folder and the built simulator as its two arguments.
// After 30 seconds without an end the default Result goes back, and the QProcess destructor kills
// what still runs.
TestDemoTool::Result TestDemoTool::run_script()
{
    QProcess script;
    // Started through sh, so the script file itself needs no execute permission.
    script.start("sh", {TOVRIMEX_SOURCE_DIR "/scripts/demo-tool", base->path(), TOVRIMEX_SIMULATOR});
    Result result;
    if (!script.waitForFinished(30'000))
        return result;
    // The exit code means nothing after a crash, hence the fixed -1 for that case.
    result.status = script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
    result.out = QString::fromUtf8(script.readAllStandardOutput());
    return result;
}

void TestDemoTool::installs_the_simulator_where_no_tool_is()
{
    const Result result = run_script();
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains("board simulator"), qPrintable(result.out));
    QVERIFY2(result.out.contains(path("demo.img")), qPrintable(result.out));
    QCOMPARE(bytes_of(tool()), bytes_of(TOVRIMEX_SIMULATOR));
    // Equal bytes do not show that the copy can be started, so the permission is checked by
    // itself.
    QVERIFY(QFileInfo(tool()).isExecutable());
    QCOMPARE(bytes_of(path("tools/windows/board_scenario.json")),
             bytes_of(TOVRIMEX_SOURCE_DIR "/scripts/demo_scenario.json"));
    // The tool was just shown to equal the simulator, so this ties the marker to the simulator's
    // checksum as well.
    QCOMPARE(bytes_of(marker()), checksum_line(bytes_of(tool())));
    QVERIFY(QFileInfo(path("demo.img")).size() > 0);
}

void TestDemoTool::keeps_its_own_copy_up_to_date()
{
    // What an earlier build's simulator left: its bytes and their checksum,
    // an old scenario, and a sample image that the user may since have changed.
    QVERIFY(write_file(tool(), "an older simulator"));
    // The marker agrees with the tool's bytes, which is what makes this copy the script's own and
    // lets it be replaced. Without that agreement it would be the second row of
    // never_touches_another_tool_data().
    QVERIFY(write_file(marker(), checksum_line("an older simulator")));
    QVERIFY(write_file(path("tools/windows/board_scenario.json"), "{}"));
    QVERIFY(write_file(path("demo.img"), "kept"));

    const Result result = run_script();
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains("board simulator"), qPrintable(result.out));
    QCOMPARE(bytes_of(tool()), bytes_of(TOVRIMEX_SIMULATOR));
    QCOMPARE(bytes_of(marker()), checksum_line(bytes_of(tool())));
    QCOMPARE(bytes_of(path("tools/windows/board_scenario.json")),
             bytes_of(TOVRIMEX_SOURCE_DIR "/scripts/demo_scenario.json"));
    // The image is the one planted file that must survive: tool, marker and scenario are renewed,
    // "kept" stays.
    QCOMPARE(bytes_of(path("demo.img")), QByteArray("kept"));
}

void TestDemoTool::never_touches_another_tool_data()
{
    QTest::addColumn<QByteArray>("marker_text"); // empty: no marker file
    QTest::addColumn<bool>("symbolic_link");

    QTest::newRow("a real tool") << QByteArray() << false;
    // Here a marker exists, but its checksum belongs to other bytes than the tool's, so the
    // marker's presence alone must not count as ownership.
    QTest::newRow("a real tool that replaced the demonstration") << checksum_line("an older simulator") << false;
    QTest::newRow("a link to a real tool") << QByteArray() << true;
}

void TestDemoTool::never_touches_another_tool()
{
    QFETCH(QByteArray, marker_text);
    QFETCH(bool, symbolic_link);
    const QByteArray real = "#!/bin/sh\necho the real tool\n";
    if (symbolic_link) {
        QVERIFY(write_file(path("elsewhere/upgcmd"), real));
        // QFile::link() creates no folders, so the link's folder has to exist first.
        QVERIFY(QDir().mkpath(QFileInfo(tool()).path()));
        QVERIFY(QFile::link(path("elsewhere/upgcmd"), tool()));
    } else {
        QVERIFY(write_file(tool(), real));
    }
    if (!marker_text.isEmpty())
        QVERIFY(write_file(marker(), marker_text));

    const Result result = run_script();
    QCOMPARE(result.status, 0);
    QVERIFY2(result.out.contains(tool()), qPrintable(result.out));
    QVERIFY2(!result.out.contains("simulator"), qPrintable(result.out));
    // Reading follows a link, so in the link row this also shows that the target in "elsewhere"
    // was not written through it. The next line shows that the link was not swapped for a plain
    // file.
    QCOMPARE(bytes_of(tool()), real);
    QCOMPARE(QFileInfo(tool()).isSymLink(), symbolic_link);
    QVERIFY(!QFile::exists(path("tools/windows/board_scenario.json")));
    QVERIFY(!QFile::exists(path("demo.img")));
}

void TestDemoTool::demonstration_board_is_listed_and_its_images_described()
{
    QCOMPARE(run_script().status, 0);
    // Only the path is handed over; no program file is created under that name. It has to come
    // after the script and before the first command, which needs the installed tool.
    make_prj_path(path("tovrimex-downloader"));

    const auto [listed, listing] = ChipBurn::upgcmd_exec(QStringList{"-l"});
    QVERIFY(listed);
    const DeviceTable devices = parse_usb_listing(listing);
    // Checked before begin() is dereferenced, which an empty table would not allow.
    QCOMPARE(devices.size(), std::size_t(1));
    const DeviceDetail &board = devices.begin()->second;
    for (const char *field : {"Boot stage", "Secure boot", "Encrypt boot", "Antirollback"})
        QVERIFY2(board.contains(field), field);

    ChipBurn engine;
    const std::optional<ImageInfo> image = engine.update_img_info(path("demo.img"));
    QVERIFY(image);
    const ImageType *target = image->types.find("target");
    QVERIFY(target);
    QVERIFY(target->size() >= 3);
    for (const char *field : {"platform", "product", "version", "media type"})
        QVERIFY2(image->info->contains(field), field);

    // Only an existing file ending in ".img" is an image to the simulator.
    QVERIFY(write_file(path("notes.txt"), "not an image"));
    // A folder with the right ending: together with a missing file and a file with another ending,
    // each of the three names fails one condition.
    QVERIFY(QDir().mkpath(path("x.img")));
    for (const QString &other : {path("missing.img"), path("notes.txt"), path("x.img")})
        QVERIFY2(!engine.update_img_info(other), qPrintable(other));
}

// A burn of the demonstration board writes the partitions that its images
// are described with, in order, with progress that only grows to 100 %, over
// about ten seconds.
void TestDemoTool::demonstration_burn_goes_through_the_described_partitions()
{
    QCOMPARE(run_script().status, 0);
    make_prj_path(path("tovrimex-downloader"));
    ChipBurn engine;
    const std::optional<ImageInfo> image = engine.update_img_info(path("demo.img"));
    QVERIFY(image && image->types.find("target"));
    QStringList described;
    // Keeps the order in which the table is walked, since the list is compared with the burn's
    // order at the end.
    for (const auto &[name, partition] : *image->types.find("target"))
        described << name;

    const nlohmann::json scenario = demo_scenario();
    // Points into scenario, which therefore has to outlive it.
    const nlohmann::json *burn = nullptr;
    // The braces make a JSON array of two strings, so only a rule with exactly these arguments
    // matches. There is no break: with several such rules the last one would count.
    for (const nlohmann::json &rule : scenario.at("rules"))
        if (rule.at("args") == nlohmann::json{"-p", "**"})
            burn = &rule.at("reply");
    QVERIFY(burn);

    QStringList written;
    double progress = 0.0;
    qint64 duration_ms = 0;
    const nlohmann::json &steps = burn->at("steps");
    for (const nlohmann::json &step : steps) {
        duration_ms += step.value("sleep_ms", 0);
        // One step may print several lines or none; a step without "stdout" gives an empty text
        // and so no lines.
        for (const QString &line : QString::fromStdString(step.value("stdout", "")).split('\n', Qt::SkipEmptyParts)) {
            const BurnLine parsed = parse_burn_line(line);
            if (parsed.kind == BurnLine::Kind::component)
                written << parsed.partition;
            if (parsed.kind == BurnLine::Kind::progress) {
                // An equal value passes; only a step back fails, such as 40 after 50.
                QVERIFY2(parsed.progress >= progress, qPrintable(line));
                progress = parsed.progress;
            }
        }
    }
    // The pause lies between steps, so it counts once less than there are steps: 5 steps with a
    // pause of 100 ms add 400 ms.
    duration_ms += burn->value("pause_ms", 0) * qint64(steps.size() - 1);
    QCOMPARE(written, described);
    QCOMPARE(progress, 100.0);
    QVERIFY2(duration_ms >= 8'000 && duration_ms <= 12'000, qPrintable(QString::number(duration_ms)));
    QCOMPARE(burn->value("exit", 0), 0);
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(TestDemoTool)
#include "tst_demo_tool.moc"
