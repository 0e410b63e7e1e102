#include "platform/line_formatter.h"
#include "platform/log_file_sink.h"
#include "platform/logger.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <spdlog/details/log_msg.h>

#include <chrono>

namespace {

constexpr char kLogModule[] = "tests.log_file";

QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// One entry handed straight to a sink, as the writer thread would.
void put(LogFileSink &sink, const std::string &message, spdlog::level::level_enum level = spdlog::level::info)
{
    spdlog::details::log_msg msg(spdlog::source_loc{"m", 1, "f"}, "tovrimex", level, message);
    sink.log(msg);
}

// Characters of the formatted entry for `message`, as the rotation counts them.
std::size_t entry_length(const std::string &message)
{
    spdlog::details::log_msg msg(spdlog::source_loc{"m", 1, "f"}, "tovrimex", spdlog::level::info, message);
    spdlog::memory_buf_t out;
    LineFormatter().format(msg, out);
    return out.size(); // ASCII only here
}

QStringList rotated_files(const QString &folder)
{
    return QDir(folder).entryList({"logs.*.txt"}, QDir::Files, QDir::Name);
}

} // namespace

class TestLogFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString folder() const { return dir.path() + "/logs"; }
    QString file() const { return folder() + "/logs.txt"; }

private slots:
    void init()
    {
        QDir(folder()).removeRecursively();
    }

    // Through the process-wide logger: the line form, the level filter and
    // the line ends as they reach the disk.
    void logger_writes_the_line_form()
    {
        logging::add_file_sink(dir.path() + "/real/logs");
        LOG_INFO("Start Tovrimex burn");
        LOG_DEBUG("usb device update -> in");
        LOG_ERROR(QString::fromUtf8("查询失败\nsecond line\rcarriage"));
        logging::drain();
        const QByteArray text = read_file(dir.path() + "/real/logs/logs.txt");
        QVERIFY2(!text.contains("usb device update"), text.constData());
        const QRegularExpression line(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| INFO     \| tests\.log_file:logger_writes_the_line_form:\d+ - Start Tovrimex burn\r\n)"
            R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \| ERROR    \| tests\.log_file:logger_writes_the_line_form:\d+ - 查询失败\r\nsecond line\rcarriage\r\n\z)");
        QVERIFY2(line.match(QString::fromUtf8(text)).hasMatch(), text.constData());
        QVERIFY(!text.startsWith("\xEF\xBB\xBF"));
    }

    void millisecond_is_cut_not_rounded()
    {
        using namespace std::chrono;
        spdlog::details::log_msg msg(spdlog::source_loc{"m", 1, "f"}, "tovrimex", spdlog::level::info, "x");
        msg.time = system_clock::time_point(seconds(1700000000) + microseconds(120999));
        spdlog::memory_buf_t out;
        LineFormatter().format(msg, out);
        const std::string text(out.data(), out.size());
        QVERIFY2(text.find(".120 | INFO     | m:f:1 - x\n") != std::string::npos, text.c_str());
    }

    void multi_line_entry_spans_lines()
    {
        LogFileSink sink(folder(), 10'000'000);
        put(sink, "Error catch! message:\r\nTraceback line 1\nValueError: bad\n", spdlog::level::err);
        const QByteArray text = read_file(file());
        QVERIFY2(text.endsWith("Error catch! message:\r\r\nTraceback line 1\r\nValueError: bad\r\n\r\n"), text.constData());
    }

    void appends_across_runs()
    {
        {
            LogFileSink first(folder(), 10'000'000);
            put(first, "first run");
        }
        {
            LogFileSink second(folder(), 10'000'000);
            put(second, "second run");
        }
        const QByteArray text = read_file(file());
        QVERIFY(text.indexOf("first run") >= 0);
        QVERIFY(text.indexOf("second run") > text.indexOf("first run"));
    }

    void creates_folder_with_parents()
    {
        LogFileSink sink(dir.path() + "/a/b/logs", 10'000'000);
        QVERIFY(QFileInfo::exists(dir.path() + "/a/b/logs/logs.txt")); // opened when added
    }

    void folder_that_cannot_be_made_throws()
    {
        QFile blocker(dir.path() + "/blocked");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, LogFileSink(dir.path() + "/blocked/logs", 10'000'000));
    }

    // Size in bytes plus the entry's length: exactly the limit stays, one more
    // character starts a fresh file with that entry.
    void rotation_boundary_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<bool>("rotates");
        QTest::newRow("exactly the limit") << 0 << false;
        QTest::newRow("one past the limit") << 1 << true;
    }
    void rotation_boundary()
    {
        QFETCH(int, extra);
        QFETCH(bool, rotates);
        constexpr std::uint64_t limit = 4000;
        LogFileSink sink(folder(), limit);
        put(sink, "line one\nline two"); // its line feeds take two bytes each on disk
        const std::uint64_t size = std::uint64_t(QFileInfo(file()).size());
        const std::size_t wanted = limit - size + std::size_t(extra);
        const std::string message(wanted - entry_length(""), 'x');
        QCOMPARE(entry_length(message), wanted);
        put(sink, message);
        QCOMPARE(!rotated_files(folder()).isEmpty(), rotates);
        const QByteArray current = read_file(file());
        if (rotates) {
            QCOMPARE(current.count("\r\n"), 1); // the fresh file holds that one entry
            QVERIFY(!current.contains("line one"));
            QVERIFY(current.contains(QByteArray::fromStdString(message)));
            const QByteArray old = read_file(folder() + "/" + rotated_files(folder()).first());
            QVERIFY(old.endsWith("line two\r\n"));
        } else {
            QVERIFY(current.contains("line one"));
            QCOMPARE(std::uint64_t(current.size()), limit + 1); // the entry's own line feed became two bytes
        }
    }

    void rotation_at_the_real_limit()
    {
        LogFileSink sink(folder(), 10'000'000);
        const std::string block(999'000, 'y');
        for (int i = 0; i < 10; ++i)
            put(sink, block);
        QCOMPARE(rotated_files(folder()).size(), 0);
        put(sink, block);
        QCOMPARE(rotated_files(folder()).size(), 1);
        QVERIFY(QFileInfo(file()).size() < 1'000'000);
    }

    void rotated_name_collision_takes_the_next_number()
    {
        LogFileSink sink(folder(), 200);
        const auto started = sink.started_at();
        const QString taken = QString::fromStdString(LogFileSink::rotated_name(started, 0));
        QVERIFY(QRegularExpression(R"(^logs\.\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_\d{6}\.txt$)").match(taken).hasMatch());
        QFile occupied(folder() + "/" + taken);
        QVERIFY(occupied.open(QIODevice::WriteOnly));
        occupied.write("older");
        occupied.close();
        put(sink, std::string(300, 'z'));
        const QString second = QString::fromStdString(LogFileSink::rotated_name(started, 1));
        QVERIFY(second.endsWith(".2.txt"));
        QVERIFY(QFileInfo::exists(folder() + "/" + second));
        QCOMPARE(read_file(folder() + "/" + taken), QByteArray("older"));
    }

    // A file that cannot be opened loses its entry; a later one opens
    // logs.txt again once that is possible.
    void logging_goes_on_after_a_failed_rotation()
    {
        LogFileSink sink(folder(), 200);
        put(sink, "kept");
        QVERIFY(QDir(folder()).removeRecursively());
        put(sink, std::string(300, 'a')); // no folder to open the file in: lost
        put(sink, "lost too");
        QVERIFY(QDir().mkpath(folder()));
        put(sink, "back again");
        QVERIFY(read_file(file()).contains("back again"));
        QVERIFY(!read_file(file()).contains("lost too"));
    }

    // What is written after a delete of the file would reach no disk: a new
    // logs.txt takes it.
    void deleted_file_gives_way_to_a_new_one()
    {
        LogFileSink sink(folder(), 10'000'000);
        put(sink, "before the delete");
        QVERIFY(QFile::remove(file()));
        const auto deleted_at = std::chrono::system_clock::now();
        for (const char *entry : {"after, one", "after, two", "after, three"})
            put(sink, entry);
        const QByteArray text = read_file(file());
        QVERIFY2(!text.contains("before the delete"), text.constData());
        QCOMPARE(text.count("\r\n"), 3);
        for (const char *entry : {"after, one", "after, two", "after, three"})
            QVERIFY2(text.contains(QByteArray(" - ") + entry + "\r\n"), entry);
        QVERIFY(sink.started_at() >= deleted_at); // named after its own start when it rotates
    }

    // A rename that the system refuses (on Windows, another program that
    // holds the file without delete sharing; here, a file mounted over
    // logs.txt, which no rename moves) loses no entry: it goes on into the
    // file, and the rotation comes with the first entry after the refusal.
    void refused_rotation_keeps_the_entry_and_comes_later()
    {
        QVERIFY(QDir().mkpath(folder()));
        const QString held = dir.path() + "/held.txt";
        for (const QString &path : {file(), held}) {
            QFile made(path);
            QVERIFY(made.open(QIODevice::WriteOnly));
        }
        QProcess mount;
        mount.start("mount", {"--bind", held, file()});
        if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            QSKIP("no bind mount can be made here");
        auto unmount = qScopeGuard([&] { QProcess::execute("umount", {"--lazy", file()}); });

        LogFileSink sink(folder(), 200);
        put(sink, "before");
        const std::string large(300, 'x');
        put(sink, large); // past the limit: the rename is refused
        put(sink, "after");
        QVERIFY(rotated_files(folder()).isEmpty());
        const QByteArray text = read_file(file());
        QVERIFY2(text.contains("before") && text.contains(QByteArray::fromStdString(large)) && text.contains("after"),
                 text.constData());
        QCOMPARE(text.count("\r\n"), 3);

        unmount.dismiss();
        QCOMPARE(QProcess::execute("umount", {"--lazy", file()}), 0);
        put(sink, "once let go");
        QCOMPARE(rotated_files(folder()).size(), 1);
        QVERIFY(read_file(file()).endsWith(" - once let go\r\n"));
        QCOMPARE(read_file(file()).count("\r\n"), 1);
    }
};

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_log_file.moc"
