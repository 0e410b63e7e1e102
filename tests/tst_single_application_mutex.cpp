// The named mutex of the stand-in kernel32 layer, which keeps the program to
// one copy: who made it, how long it lives, that it dies with its last
// holder however that ends, that racing starts leave exactly one creator, and
// where its file may and may not lie.
//
// Other holders are copies of this very program started as helpers:
//   --hold NAME [spawn]  waits for a line on standard input, claims the mutex,
//                        prints its last error (and, with "spawn", the pid of
//                        a child it started), then holds until standard input
//                        says "exit" or closes, or it is killed;
//   --idle               does nothing until killed.

#include "platform/named_mutex_lock.h"
#include "platform/win32.h"

#include <QtTest>

#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <latch>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// start_helper() and mutex_file() spell the same name out again; all three must agree, or the
// helpers and the tests would use different mutexes.
const char16_t kName[] = u"TovrimebBurn";

// The pointer leads into the caller's string and is good only as long as that string lives
// unchanged.
win32::LPCWSTR wide(const std::u16string &text)
{
    return text.c_str();
}

// What one call of CreateMutexW gave: the handle and the last error read straight after it.
// Nothing closes the handle by itself, so a test that needs the name free again must call
// CloseHandle.
struct Claim
{
    win32::HANDLE handle;
    win32::DWORD error;
};

Claim claim(const std::u16string &name = kName)
{
    // A value no test expects: if CreateMutexW left the last error untouched, a successful claim
    // would show 12345 instead of 0.
    win32::SetLastError(12345);
    const win32::HANDLE handle = win32::CreateMutexW(nullptr, 0, wide(name));
    return {handle, win32::GetLastError()};
}

// The body of a helper process. It claims only after a line has arrived, so that a test can start
// several helpers first and then let them all go at nearly the same moment.
int hold(const char *name, bool spawn)
{
    std::string line;
    if (!std::getline(std::cin, line))
        return 2;
    const std::string utf8(name);
    const std::u16string wide_name(utf8.begin(), utf8.end()); // helpers are given ASCII names
    const win32::HANDLE handle = win32::CreateMutexW(nullptr, 0, wide_name.c_str());
    // A failed claim is reported as 4294967295, which cannot be taken for 0 (created) or
    // ERROR_ALREADY_EXISTS.
    const win32::DWORD error = handle == nullptr ? 0xFFFFFFFF : win32::GetLastError();
    qint64 child = 0;
    // Started after the claim, so that the child would get the open lock if it were inheritable.
    if (spawn)
        QProcess::startDetached(QStringLiteral("/proc/self/exe"), {QStringLiteral("--idle")}, {}, &child);
    std::printf("%u %lld\n", unsigned(error), static_cast<long long>(child));
    // Standard output is a pipe here and therefore buffered; without the flush the line would stay
    // in the helper while report() waits for it.
    std::fflush(stdout);
    while (std::getline(std::cin, line) && line != "exit") {
    }
    return 0; // leaves without closing the handle: the end of the process must do it
}

} // namespace

// Each test runs in a fresh runtime folder, made by init() and removed by cleanup(), so a mutex
// left by one test cannot be met by the next.
class TestNamedMutex : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> runtime;
    // Owned through pointers, so the QProcess addresses handed out by start_helper() stay good
    // when the vector grows. They end with cleanup().
    std::vector<std::unique_ptr<QProcess>> helpers;
    // Children started by helpers. No QProcess here stands for them, so cleanup() has to kill them
    // by pid.
    std::vector<qint64> strays;

    QString mutex_file() const
    {
        return runtime->filePath(QStringLiteral("TovrimebBurn.mutex"));
    }

    // Returns without waiting for the process to start and without letting it claim: the caller
    // writes a line for that, then reads report(). The helper inherits the environment of this
    // process, and with it the runtime folder.
    QProcess *start_helper(const QStringList &extra = {})
    {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QCoreApplication::applicationFilePath(), QStringList{"--hold", "TovrimebBurn"} + extra);
        helpers.push_back(std::move(process));
        return helpers.back().get();
    }

    // The helper's report after its claim: its last error and a child's pid.
    static QList<QByteArray> report(QProcess *helper)
    {
        // After 20 seconds without a full line, readLine() yields nothing usable, the first word
        // is not "0", and the caller's comparison fails instead of the test hanging.
        QDeadlineTimer deadline(20000);
        while (!helper->canReadLine() && !deadline.hasExpired())
            helper->waitForReadyRead(100);
        return helper->readLine().trimmed().split(' ');
    }

    // On Unix kill() sends SIGKILL, so the helper gets no chance to release anything itself.
    // Waiting makes sure it is really gone before the next claim.
    static void end(QProcess *helper)
    {
        helper->kill();
        helper->waitForFinished(20000);
    }

private slots:
    void init()
    {
        runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(runtime->isValid());
        QVERIFY(::chmod(QFile::encodeName(runtime->path()).constData(), 0700) == 0);
        // Set in the test's own process, which serves both claim() here and the helpers started
        // later.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }

    // The holders go first and the folder last, so no running helper still has its lock file in a
    // folder being removed. Both variables are unset because some tests change them.
    void cleanup()
    {
        for (auto &helper : helpers)
            end(helper.get());
        helpers.clear();
        for (const qint64 pid : strays)
            ::kill(pid_t(pid), SIGKILL);
        strays.clear();
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("TMPDIR");
        runtime.reset();
    }

    // The mutex lasts while any handle is open, the handle of a copy that
    // found it already there included.
    void lives_while_any_handle_is_open()
    {
        const Claim first = claim();
        QVERIFY(first.handle != nullptr);
        QCOMPARE(first.error, win32::DWORD(0));
        QVERIFY(QFileInfo(mutex_file()).isFile());

        // Finding the mutex there is no failure: the handle is valid and counts as a holder, and
        // only the last error tells the two cases apart.
        const Claim refused = claim();
        QVERIFY(refused.handle != nullptr);
        QCOMPARE(refused.error, win32::DWORD(ERROR_ALREADY_EXISTS));

        // The creator's handle goes first, which leaves the handle of the later claim as the only
        // one keeping the mutex alive.
        QVERIFY(win32::CloseHandle(first.handle));
        const Claim while_refused_holds = claim();
        QCOMPARE(while_refused_holds.error, win32::DWORD(ERROR_ALREADY_EXISTS));

        QVERIFY(win32::CloseHandle(refused.handle));
        QVERIFY(win32::CloseHandle(while_refused_holds.handle));
        const Claim after = claim();
        QCOMPARE(after.error, win32::DWORD(0));
        QVERIFY(win32::CloseHandle(after.handle));
    }

    // All four handles are open at once, so an error of 0 for each shows that no two names met in
    // one mutex.
    void names_are_distinct()
    {
        const Claim burn = claim(u"TovrimebBurn");
        const Claim other_case = claim(u"tovrimebburn");
        const Claim slash = claim(u"a/b");
        // This is what "a/b" looks like once its slash is escaped. The two stay apart only because
        // the percent sign is escaped as well.
        const Claim escaped = claim(u"a%2Fb");
        for (const Claim &c : {burn, other_case, slash, escaped}) {
            QVERIFY(c.handle != nullptr);
            QCOMPARE(c.error, win32::DWORD(0));
            win32::CloseHandle(c.handle);
        }
    }

    void file_name_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << "TovrimebBurn"
                               << "TovrimebBurn.mutex";
        QTest::newRow("slash") << "a/b"
                               << "a%2Fb.mutex";
        // Two dots plus the suffix ".mutex" give an ordinary file name with three dots, not a step
        // up to the parent folder.
        QTest::newRow("parent folder") << ".."
                                       << "...mutex";
        // The percent sign becomes %25, so "a%2Fb" turns into "a%252Fb".
        QTest::newRow("percent") << "a%2Fb"
                                 << "a%252Fb.mutex";
        QTest::newRow("backslash") << "Local\\TovrimebBurn"
                                   << "Local%5CTovrimebBurn.mutex";
        // Other characters are escaped byte by byte in UTF-8: two characters of three bytes each
        // make six escapes.
        QTest::newRow("Chinese") << QString::fromUtf8("烧录")
                                 << "%E7%83%A7%E5%BD%95.mutex";
    }

    void file_name()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        QCOMPARE(QString::fromStdString(NamedMutexLock::file_name(name.toStdU16String())), file);
    }

    // A null name and an empty one both mean "no name", and each call makes a mutex of its own.
    // Closing a handle a second time must fail and set the last error.
    void unnamed_mutexes_are_separate()
    {
        const win32::HANDLE a = win32::CreateMutexW(nullptr, 0, nullptr);
        QCOMPARE(win32::GetLastError(), win32::DWORD(0));
        const win32::HANDLE b = win32::CreateMutexW(nullptr, 0, u"");
        QCOMPARE(win32::GetLastError(), win32::DWORD(0));
        QVERIFY(a != nullptr && b != nullptr && a != b);
        QVERIFY(win32::CloseHandle(a));
        QVERIFY(win32::CloseHandle(b));
        QVERIFY(!win32::CloseHandle(a));
        QCOMPARE(win32::GetLastError(), win32::DWORD(ERROR_INVALID_HANDLE));
    }

    void dies_with_its_last_holder_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("holder killed") << true;
        QTest::newRow("holder ends without closing") << false;
    }

    void dies_with_its_last_holder()
    {
        QFETCH(bool, killed);
        QProcess *holder = start_helper();
        holder->write("go\n");
        QCOMPARE(report(holder).value(0), QByteArray("0"));

        const Claim refused = claim();
        QCOMPARE(refused.error, win32::DWORD(ERROR_ALREADY_EXISTS));
        // The test's own handle has to be closed before the holder ends, or the test itself would
        // keep the mutex alive and the last claim would find it.
        win32::CloseHandle(refused.handle);

        if (killed) {
            end(holder);
        } else {
            // On "exit" the helper returns from hold() without calling CloseHandle, so only the
            // end of its process can free the name.
            holder->write("exit\n");
            QVERIFY(holder->waitForFinished(20000));
            QCOMPARE(holder->exitCode(), 0);
        }
        const Claim after = claim();
        QCOMPARE(after.error, win32::DWORD(0));
        win32::CloseHandle(after.handle);
    }

    // The program starts the upgrade tool as a child: that child must not
    // keep the mutex alive once the program is gone.
    void child_processes_do_not_inherit_it()
    {
        QProcess *holder = start_helper({"spawn"});
        holder->write("go\n");
        const QList<QByteArray> words = report(holder);
        QCOMPARE(words.value(0), QByteArray("0"));
        const qint64 child = words.value(1).toLongLong();
        // A pid of 0 means the child did not start. It must not reach the list either, since
        // kill() with pid 0 signals the whole process group of the test.
        QVERIFY(child > 0);
        strays.push_back(child);

        // With the holder gone, the child is the only process left that could still have the lock.
        end(holder);
        // Signal 0 delivers nothing and only asks whether the process exists. Had the child ended
        // already, the claim below would prove nothing about inheritance.
        QCOMPARE(::kill(pid_t(child), 0), 0); // the child still runs
        const Claim after = claim();
        QCOMPARE(after.error, win32::DWORD(0));
        win32::CloseHandle(after.handle);
    }

    // The helpers keep their handles until cleanup(), so a slow one cannot find the name free
    // again and count as a second creator.
    void racing_processes_leave_one_creator()
    {
        constexpr int kCopies = 8;
        std::vector<QProcess *> copies;
        for (int i = 0; i < kCopies; ++i)
            copies.push_back(start_helper());
        // All are running before the first gets its line; otherwise the time taken to start them
        // would space the claims out.
        for (QProcess *copy : copies)
            QVERIFY(copy->waitForStarted(20000));
        for (QProcess *copy : copies)
            copy->write("go\n");
        int created = 0;
        int refused = 0;
        for (QProcess *copy : copies) {
            const QByteArray error = report(copy).value(0);
            created += error == "0";
            refused += error == QByteArray::number(ERROR_ALREADY_EXISTS);
        }
        QCOMPARE(created, 1);
        // One created and seven refused add up to all eight copies, so no claim failed in some
        // other way.
        QCOMPARE(refused, kCopies - 1);
    }

    void racing_threads_leave_one_creator()
    {
        constexpr int kThreads = 12;
        for (int round = 0; round < 40; ++round) {
            // A latch can be used only once, hence a new one for each round. It lets the threads
            // go when the twelfth arrives.
            std::latch start(kThreads);
            std::vector<Claim> claims(kThreads);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([&, i] {
                    start.arrive_and_wait();
                    // Each thread writes to its own element and the vector does not grow, so no
                    // lock is needed. claim() reads the last error on the same thread that made
                    // the call.
                    claims[std::size_t(i)] = claim();
                });
            for (auto &thread : threads)
                thread.join();
            int created = 0;
            for (const Claim &c : claims) {
                QVERIFY(c.handle != nullptr);
                created += c.error == 0;
                QVERIFY(c.error == 0 || c.error == ERROR_ALREADY_EXISTS);
            }
            QCOMPARE(created, 1);
            // Closed only after all threads have joined: an earlier close could free the name and
            // allow a second creator. The next round needs it free again.
            for (const Claim &c : claims)
                win32::CloseHandle(c.handle);
        }
    }

    void private_temporary_folder_without_runtime_folder_data()
    {
        QTest::addColumn<QByteArray>("runtime_value"); // null: not set
        QTest::newRow("not set") << QByteArray();
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("relative") << QByteArray("run/user");
    }

    // Without a usable runtime folder, the lock goes into a folder of the
    // user's own, closed to others, under the temporary folder.
    void private_temporary_folder_without_runtime_folder()
    {
        QFETCH(QByteArray, runtime_value);
        // QByteArray tells null from empty, which keeps "not set" and "set to nothing" apart as
        // two cases.
        if (runtime_value.isNull())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime_value);
        qputenv("TMPDIR", QFile::encodeName(runtime->path()));

        const Claim first = claim();
        // The second claim also shows that a folder made by the first is accepted when it is
        // already there.
        const Claim second = claim();
        QVERIFY(first.handle != nullptr);
        QCOMPARE(first.error, win32::DWORD(0));
        QCOMPARE(second.error, win32::DWORD(ERROR_ALREADY_EXISTS));

        const QString folder = runtime->filePath(QStringLiteral("tovrimex-%1").arg(::geteuid()));
        struct stat status {};
        // lstat() does not follow links, so a link to a folder would fail the check below.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &status), 0);
        QVERIFY(S_ISDIR(status.st_mode));
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
        QVERIFY(QFileInfo(folder + "/TovrimebBurn.mutex").isFile());
        // A relative value must be ignored, not taken from the current folder.
        QVERIFY(!QFileInfo::exists("run/user"));
        win32::CloseHandle(first.handle);
        win32::CloseHandle(second.handle);
    }

    void unsafe_temporary_folder_is_refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << "link";
        QTest::newRow("open to others") << "open";
        QTest::newRow("another user's") << "foreign";
        QTest::newRow("a file") << "file";
    }

    // Each kind puts something in the place of the private folder that differs from a good one in
    // one respect, then expects the claim to fail and leave no lock file.
    void unsafe_temporary_folder_is_refused()
    {
        QFETCH(QString, kind);
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(runtime->path()));
        const QString folder = runtime->filePath(QStringLiteral("tovrimex-%1").arg(::geteuid()));
        const QByteArray path = QFile::encodeName(folder);
        const QString elsewhere = runtime->filePath("elsewhere");
        if (kind == "link") {
            QVERIFY(QDir().mkdir(elsewhere));
            // The link's target has the right mode and owner, so the link itself is the only
            // reason left to refuse.
            QVERIFY(::chmod(QFile::encodeName(elsewhere).constData(), 0700) == 0);
            QVERIFY(QFile::link(elsewhere, folder));
        } else if (kind == "open") {
            QVERIFY(QDir().mkdir(folder));
            // The mode is set afterwards because the one given at creation is narrowed by the
            // umask.
            QVERIFY(::chmod(path.constData(), 0777) == 0);
        } else if (kind == "foreign") {
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkdir(folder));
            QVERIFY(::chmod(path.constData(), 0700) == 0);
            // The mode stays 0700, so only the owner is wrong.
            QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
        } else {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        const Claim refused = claim();

        QCOMPARE(refused.handle, win32::HANDLE(nullptr));
        // The exact error is left open, but it must not be one that reads as "created" or "already
        // running".
        QVERIFY(refused.error != 0 && refused.error != ERROR_ALREADY_EXISTS);
        QVERIFY(!QFileInfo::exists(elsewhere + "/TovrimebBurn.mutex"));
        QVERIFY(!QFileInfo::exists(folder + "/TovrimebBurn.mutex"));
    }

    // The link points to a file that does not exist. An open that followed it could create that
    // file, which the last check rules out.
    void lock_file_that_is_a_link_is_refused()
    {
        const QString target = runtime->filePath("target");
        QVERIFY(QFile::link(target, mutex_file()));

        const Claim refused = claim();

        QCOMPARE(refused.handle, win32::HANDLE(nullptr));
        QCOMPARE(refused.error, win32::DWORD(ERROR_ACCESS_DENIED));
        QVERIFY(!QFileInfo::exists(target));
    }
};

// The helper modes are handled before any test object exists, so a helper does not run the tests
// again. Any other arguments go on to QTest.
int main(int argc, char *argv[])
{
    if (argc >= 3 && std::strcmp(argv[1], "--hold") == 0)
        return hold(argv[2], argc >= 4 && std::strcmp(argv[3], "spawn") == 0);
    if (argc >= 2 && std::strcmp(argv[1], "--idle") == 0) {
        // pause() returns after a signal handler has run, so it is called again and again until
        // the process is killed.
        for (;;)
            ::pause();
    }
    QCoreApplication app(argc, argv);
    TestNamedMutex test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_single_application_mutex.moc"
