/*
 * Tests how settings are kept in a JSON file in a "configs" folder beside the program's path. A
 * typical test plants a file, builds a ToolsPath and a Configs on it, assigns through set, then
 * compares the value in memory and the exact bytes on disk. The tests share one temporary folder,
 * emptied before each of them, so none depends on another's files. Unusable input, refused writes
 * and file replacement are covered too, and the tests that rely on file permissions are skipped
 * for root.
 */
#include "libs/configs.h"
#include "libs/path.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns "<missing>" when the file cannot be opened, so an absent file and an empty one give
// different results in a comparison.
QByteArray read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll();
}

// Creates the parent folders first, because most tests plant a file before any Configs has made
// the folder. A failed check in here records the failure but returns only from this helper, so the
// calling test runs on.
void write_file(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray random_bytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure on them can be repeated.
    QRandomGenerator random(20241231);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// JSON values compared through their text, which also shows them on a failure.
QByteArray dump(const Configs::Value &value)
{
    // Text keeps kinds apart: false gives "false" and 0 gives "0", so a flag that turned into a
    // number shows up as a difference.
    return QByteArray::fromStdString(value.dump());
}

} // namespace

// QTest runs the private slots in the order they are declared, and a slot with a _data partner
// once per row. They share dir, so a test must leave its folder in a state that init can delete.
class TestConfigs : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Only the folder part decides where the settings live; no test creates a program under this
    // name.
    QString program() const { return dir.path() + "/tovrimex-downloader"; }
    QString file() const { return dir.path() + "/configs/configs.json"; }

private slots:
    // Runs before each test and also before each data row. Removing recursively deletes the
    // temporary folder itself, hence the mkpath that follows.
    void init()
    {
        QVERIFY(dir.isValid());
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
    }

    void first_start_creates_folder_and_reads_defaults()
    {
        // Only "nested" exists beforehand, so the constructor has to create both "deeper" and
        // "configs" below it.
        QVERIFY(QDir(dir.path()).mkpath("nested"));
        const ToolsPath paths(dir.path() + "/nested/deeper/tovrimex-downloader");
        Configs store(paths);
        QVERIFY(QFileInfo(dir.path() + "/nested/deeper/configs").isDir());
        // An unset burn_auto_download reads as false, while image_path and burn_reboot read as
        // null. Reading these defaults must not create the file, as the check for "<missing>"
        // shows.
        QCOMPARE(dump(store.burn_auto_download()), dump(Configs::Value(false)));
        QVERIFY(store.image_path().is_null());
        QVERIFY(store.get("burn_reboot").is_null());
        QCOMPARE(read_file(dir.path() + "/nested/deeper/configs/configs.json"), QByteArray("<missing>"));

        // Assigning the value that is already the default still writes it out.
        store.set("burn_auto_download", false);
        const QByteArray written = read_file(dir.path() + "/nested/deeper/configs/configs.json");
        QCOMPARE(written, QByteArray(R"({"burn_auto_download": false})"));
        // 20 bytes for the quoted name, 2 for the colon and space, 5 for false and 2 for the
        // braces: 29, so no line break ends the file.
        QCOMPARE(written.size(), 29);
    }

    void chinese_path_and_order_of_first_assignment()
    {
        const ToolsPath paths(program());
        Configs store(paths);
        store.set("burn_auto_download", false);
        const QString image = QString::fromUtf8("D:\\固件\\demo.img");
        store.set("image_path", image.toStdString());
        // Assigning a name again changes its value, here even its kind, but not its place:
        // burn_auto_download stays ahead of image_path in the expected text.
        store.set("burn_auto_download", 1);
        store.set("burn_reboot", 0);
        QCOMPARE(read_file(file()),
                 QByteArray(R"({"burn_auto_download": 1, "image_path": "D:\\\u56fa\u4ef6\\demo.img", "burn_reboot": 0})"));

        // A second store on the same path has to take its values from the disk, which proves that
        // the escaped path reads back unchanged.
        Configs again(paths);
        QCOMPARE(QString::fromStdString(again.image_path().get<std::string>()), image);
        QCOMPARE(dump(again.burn_auto_download()), dump(Configs::Value(1)));
        QCOMPARE(dump(again.get("burn_reboot")), dump(Configs::Value(0)));
    }

    void string_escapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("quote and backslash") << QString("a\"b\\c") << QByteArray("\"a\\\"b\\\\c\"");
        QTest::newRow("short escapes") << QString("\n\r\t\b\f") << QByteArray(R"("\n\r\t\b\f")");
        QTest::newRow("other controls and DEL") << QString::fromUtf8("\x01\x1f\x7f") << QByteArray(R"("\u0001\u001f\u007f")");
        QTest::newRow("slash unescaped") << QString("a/b") << QByteArray(R"("a/b")");
        QTest::newRow("latin and lower-case hex") << QString::fromUtf8("é\u00ff") << QByteArray(R"("\u00e9\u00ff")");
        // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, added to 0xD800 give d83d, and
        // its lower ten, 0x200, added to 0xDC00 give de00.
        QTest::newRow("above U+FFFF as a surrogate pair") << QString::fromUtf8("\U0001F600") << QByteArray(R"("\ud83d\ude00")");
        QTest::newRow("printable ascii unchanged") << QString(" ~!") << QByteArray(R"(" ~!")");
    }
    // Checks each row both ways: the text must serialise to exactly the expected escapes, and
    // parsing that result must give the text back. No file is involved.
    void string_escapes()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, json);
        Configs::Value settings = Configs::Value::object();
        settings["k"] = text.toStdString();
        QCOMPARE(QByteArray::fromStdString(Configs::serialise(settings)), QByteArray(R"({"k": )") + json + "}");
        const Configs::Value back = Configs::parse(Configs::serialise(settings));
        QCOMPARE(QString::fromStdString(back["k"].get<std::string>()), text);
    }

    void values_round_trip_in_their_kind()
    {
        // Names the program does not know, nested values and a fraction must survive a load and a
        // save in their old order, with the new name added at the end.
        write_file(file(), R"({"unknown": [1, {"x": null}], "f": false, "z": 0, "r": 2.5, "burn_reboot": 1})");
        const ToolsPath paths(program());
        Configs store(paths);
        store.set("image_path", "x.img");
        QCOMPARE(read_file(file()),
                 QByteArray(R"({"unknown": [1, {"x": null}], "f": false, "z": 0, "r": 2.5, "burn_reboot": 1, "image_path": "x.img"})"));
        QCOMPARE(dump(store.get("f")), dump(Configs::Value(false)));
        QCOMPARE(dump(store.get("z")), dump(Configs::Value(0)));
        // The text comparison is backed by a check of the stored kind, since 0 must remain an
        // integer and not become false or a fraction.
        QVERIFY(store.get("z").is_number_integer());
    }

    void same_value_rewrites_the_file()
    {
        const ToolsPath paths(program());
        Configs store(paths);
        store.set("burn_reboot", 1);
        // The store does not notice this change. The next set writes its own copy from memory,
        // even though the value assigned equals the one it holds.
        write_file(file(), "overwritten by hand");
        store.set("burn_reboot", 1);
        QCOMPARE(read_file(file()), QByteArray(R"({"burn_reboot": 1})"));
    }

    // Of the two entries for "a", the later value 3 wins but stays in the first position, before
    // "b".
    void repeated_name_keeps_first_place_last_value()
    {
        write_file(file(), R"({"a": 1, "b": 2, "a": 3})");
        const ToolsPath paths(program());
        Configs store(paths);
        QCOMPARE(dump(store.get("a")), dump(Configs::Value(3)));
        store.set("c", 4);
        QCOMPARE(read_file(file()), QByteArray(R"({"a": 3, "b": 2, "c": 4})"));
    }

    void reserved_names_are_ignored()
    {
        write_file(file(), R"({"a": 1})");
        const ToolsPath paths(program());
        Configs store(paths);
        // Neither name may reach the file, and _data must still read as null afterwards.
        store.set("_data", 5);
        store.set("__data", 5);
        QVERIFY(store.get("_data").is_null());
        QCOMPARE(read_file(file()), QByteArray(R"({"a": 1})"));
    }

    void unusable_file_is_ignored_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray("{\"image_path\": \"a");
        QTest::newRow("further text") << QByteArray(R"({"a": 1} x)");
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"a\": 1}");
        QTest::newRow("invalid utf-8") << QByteArray("{\"a\": \"\xff\"}");
        // This row and the next three are valid JSON, but settings need an object at the top
        // level.
        QTest::newRow("a list") << QByteArray("[1, 2]");
        QTest::newRow("a text") << QByteArray(R"("text")");
        QTest::newRow("a number") << QByteArray("12");
        QTest::newRow("null") << QByteArray("null");
        // The length is given because the data starts with a zero byte, at which a plain C string
        // would end.
        QTest::newRow("binary") << QByteArray("\x00\x01\x02\xfe", 4);
        QTest::newRow("10 MB of random bytes") << random_bytes(10'000'000);
        // Valid JSON, but rewriting or copying a value this deep would run
        // out of stack.
        QTest::newRow("10 MB of nesting") << "{\"a\": " + QByteArray(5'000'000, '[') + QByteArray(5'000'000, ']') + "}";
        // The outer object counts as a level too: with 512 lists inside it the depth is 513, which
        // is refused. The next test has 511 lists, depth 512, and is accepted.
        QTest::newRow("nested one level too deep") << "{\"a\": " + QByteArray(512, '[') + QByteArray(512, ']') + "}";
    }
    void unusable_file_is_ignored()
    {
        QFETCH(QByteArray, bytes);
        write_file(file(), bytes);
        const ToolsPath paths(program());
        Configs store(paths);
        // Several rows contain an entry "a", so null here shows that a refused file is dropped as
        // a whole and no part of it is used.
        QVERIFY(store.get("a").is_null());
        QCOMPARE(dump(store.burn_auto_download()), dump(Configs::Value(false)));
        QCOMPARE(read_file(file()), bytes); // untouched until the next assignment
        // The first assignment replaces the unusable content completely; the result holds just the
        // new setting.
        store.set("burn_auto_download", false);
        QCOMPARE(read_file(file()), QByteArray(R"({"burn_auto_download": false})"));
    }

    // A file of 10 MB is read whole, and the next assignment writes every
    // setting back: nothing is lost, however large.
    void ten_megabytes_of_settings_are_kept()
    {
        const QByteArray long_path = "/images/" + QByteArray(10'000'000, 'a') + ".img";
        const QByteArray nested = QByteArray(511, '[') + "1" + QByteArray(511, ']'); // deep, within the bound
        // Written with the same spacing the store uses, so the expected result is this text with
        // one more entry before the closing brace.
        write_file(file(), "{\"image_path\": \"" + long_path + "\", \"burn_reboot\": true, \"deep\": " + nested + "}");
        const ToolsPath paths(program());
        Configs store(paths);
        QCOMPARE(store.image_path().get<std::string>().size(), std::size_t(long_path.size()));
        QCOMPARE(dump(store.get("burn_reboot")), dump(Configs::Value(true)));
        store.set("burn_auto_download", false);
        QCOMPARE(read_file(file()), "{\"image_path\": \"" + long_path + "\", \"burn_reboot\": true, \"deep\": " + nested
                                        + ", \"burn_auto_download\": false}");
    }

    void surrounding_white_space_is_allowed()
    {
        write_file(file(), " \n\t{\"a\": 1}\r\n ");
        const ToolsPath paths(program());
        QCOMPARE(dump(Configs(paths).get("a")), dump(Configs::Value(1)));
    }

    void folder_in_place_of_the_file()
    {
        // Makes a folder named configs.json, so the file can be neither read nor replaced.
        // Construction and set must both get by without an exception, and the value lives on in
        // memory.
        QVERIFY(QDir().mkpath(file()));
        const ToolsPath paths(program());
        Configs store(paths);
        store.set("a", 1); // fails silently
        QCOMPARE(dump(store.get("a")), dump(Configs::Value(1)));
        QVERIFY(QFileInfo(file()).isDir());
    }

    void failed_write_keeps_value_and_old_file()
    {
        // Root is not held back by permission bits, so the write would succeed and the test would
        // prove nothing.
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        write_file(file(), R"({"a": 1})");
        const ToolsPath paths(program());
        Configs store(paths);
        // Neither a file beside it nor the file itself can be written.
        QVERIFY(chmod(QFile::encodeName(file()).constData(), 0400) == 0);
        // Mode 0500 still allows entering and listing the folder, but not creating or renaming
        // entries in it.
        QVERIFY(chmod(QFile::encodeName(dir.path() + "/configs").constData(), 0500) == 0);
        store.set("a", 2);
        // Write permission has to come back before init can delete the folder's contents for the
        // next test.
        QVERIFY(chmod(QFile::encodeName(dir.path() + "/configs").constData(), 0700) == 0);
        QVERIFY(chmod(QFile::encodeName(file()).constData(), 0600) == 0);
        // Memory and disk now differ on purpose: the running program sees 2, while the file keeps
        // its last complete text.
        QCOMPARE(dump(store.get("a")), dump(Configs::Value(2)));
        QCOMPARE(read_file(file()), QByteArray(R"({"a": 1})"));
    }

    // The user owns the file but may not add files to its folder: no file can
    // be written aside, so the file is rewritten in place.
    void writable_file_in_a_folder_that_cannot_be_written()
    {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        write_file(file(), R"({"a": 1, "b": "kept"})");
        const ToolsPath paths(program());
        Configs store(paths);
        QVERIFY(chmod(QFile::encodeName(dir.path() + "/configs").constData(), 0500) == 0);
        // Two assignments in a row show that rewriting in place works repeatedly and keeps "b",
        // which neither of them touches.
        store.set("a", 2);
        store.set("c", "new");
        QVERIFY(chmod(QFile::encodeName(dir.path() + "/configs").constData(), 0700) == 0);
        QCOMPARE(read_file(file()), QByteArray(R"({"a": 2, "b": "kept", "c": "new"})"));
        QCOMPARE(QDir(dir.path() + "/configs").entryList(QDir::Files), QStringList{"configs.json"});
        QCOMPARE(dump(Configs(paths).get("a")), dump(Configs::Value(2)));
    }

    // A file beside it can be made, but the old file will not make way for
    // it (on Windows another program holding it without delete sharing;
    // here a file mounted over it, which no rename replaces): the file is
    // rewritten in place rather than the setting dropped.
    void file_that_cannot_be_replaced_is_rewritten_in_place()
    {
        // A shorter text than the old one, which must leave no tail behind.
        write_file(file(), R"({"a": "the longer old value"})");
        // The old text has 29 bytes and the new one, {"a": 2}, has 8. Without truncation 21 old
        // bytes would follow it.
        write_file(dir.path() + "/mounted", R"({"a": "the longer old value"})");
        QProcess mount;
        mount.start("mount", {"--bind", dir.path() + "/mounted", file()});
        if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit || mount.exitCode() != 0)
            QSKIP("no bind mount can be made here");
        // Runs on every way out of the test, a failed comparison included. A mount left in place
        // would keep init from deleting the file.
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {file()}); });
        const ToolsPath paths(program());
        Configs store(paths);
        store.set("a", 2);
        QCOMPARE(read_file(file()), QByteArray(R"({"a": 2})"));
        QCOMPARE(QDir(dir.path() + "/configs").entryList(QDir::Files), QStringList{"configs.json"});
    }

    // The file is replaced whole, never truncated in place: what was there
    // before stays readable until the new text is complete.
    void save_replaces_the_file_atomically()
    {
        write_file(file(), R"({"a": 1})");
        const ToolsPath paths(program());
        Configs store(paths);
        QFile held(file());
        // Opened before the save but read only after it. The handle stays with the old file when
        // another takes over its name, whereas a rewrite in place would show through it.
        QVERIFY(held.open(QIODevice::ReadOnly));
        store.set("a", 2);
        QCOMPARE(held.readAll(), QByteArray(R"({"a": 1})")); // the old file, renamed over
        QCOMPARE(read_file(file()), QByteArray(R"({"a": 2})"));
        QCOMPARE(QDir(dir.path() + "/configs").entryList(QDir::Files), QStringList{"configs.json"});
    }

    void settings_folder_that_cannot_be_created_throws()
    {
        write_file(dir.path() + "/configs", "a file where the folder should be");
        const ToolsPath paths(program());
        // The path object is built outside the macro, so the exception must come from constructing
        // Configs. Unlike a failed save, a missing folder is reported.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, Configs store(paths));
    }

    void relative_base_reads_from_the_current_directory()
    {
        // The current directory belongs to the whole process, so it is remembered here and set
        // back at the end.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        write_file(dir.path() + "/configs/configs.json", R"({"a": 7})");
        // A bare program name has no folder part, so "configs" is looked up in the current
        // directory.
        const ToolsPath paths("tovrimex-downloader");
        QCOMPARE(dump(Configs(paths).get("a")), dump(Configs::Value(7)));
        QVERIFY(QDir::setCurrent(previous));
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestConfigs)
#include "tst_configs.moc"
