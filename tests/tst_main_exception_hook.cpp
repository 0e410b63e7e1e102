// The handler boundary: what escapes a slot, a timer tick or a handler run
// before the event loop is logged by custom_excepthook, and the application
// is asked to quit, which ends a running event loop with 0 and does nothing
// before one runs.

#include "app/exception_hook.h"
#include "designer_fixture.h"
#include "log_recorder.h"

#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

struct NotAStandardError
{
};

QString trace(const QString &where, const QString &error)
{
    return QStringLiteral("Error catch! message:\r\nIn ") + where
           + QLatin1Char('\n') + error + QLatin1Char('\n');
}

} // namespace

class TestExceptionHook : public QObject
{
    Q_OBJECT

private slots:
    void trace_text()
    {
        QCOMPARE(format_exception("ValueError", "bad value", {"first", "second"}),
                 QString("first\nsecond\nValueError: bad value\n"));
        QCOMPARE(format_exception("int", "", {}), QString("int\n"));
    }

    void escaping_error_is_logged_once_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("standard error") << 0 << "std::runtime_error: no such field";
        QTest::newRow("derived standard error") << 1 << "std::out_of_range: index 7";
        QTest::newRow("anything else thrown") << 2 << "(anonymous namespace)::NotAStandardError";
        QTest::newRow("a number thrown") << 3 << "int";
    }
    void escaping_error_is_logged_once()
    {
        QFETCH(int, kind);
        LogRecorder log;
        bool after = false;
        guarded_call("MyDesigner::timer_update", [&] {
            if (kind == 0)
                throw std::runtime_error("no such field");
            if (kind == 1)
                throw std::out_of_range("index 7");
            if (kind == 2)
                throw NotAStandardError();
            throw 42;
        });
        after = true; // the caller goes on
        QVERIFY(after);
        const auto errors = log.matching(spdlog::level::err, "");
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].module, QString("main"));
        QCOMPARE(errors[0].function, QString("custom_excepthook"));
        QFETCH(QString, error);
        QCOMPARE(errors[0].message, trace("MyDesigner::timer_update", error));
    }

    // A handler that fails before any event loop runs (the saved image's
    // description during the window's construction) leaves no quit request
    // behind: the loop started afterwards runs normally.
    void quit_before_the_event_loop_has_no_effect()
    {
        LogRecorder log;
        guarded_call("during construction", [] { throw std::runtime_error("early"); });
        QCOMPARE(log.matching(spdlog::level::err, "Error catch!").size(), 1);
        bool ran = false;
        QTimer::singleShot(50, [&] {
            ran = true;
            QCoreApplication::exit(7);
        });
        QCOMPARE(QCoreApplication::exec(), 7);
        QVERIFY(ran);
    }

    // A slot that throws while the loop runs ends it with 0 and closes the
    // windows.
    void slot_that_throws_ends_the_event_loop_with_0()
    {
        LogRecorder log;
        QWidget window;
        window.show();
        QTimer timer;
        int ticks = 0;
        QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
            guarded_call("tick", [&] {
                if (++ticks == 3)
                    throw std::logic_error("third tick");
            });
        });
        timer.start(10);
        // A safety net: the test must not hang if the quit request is lost.
        QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QCOMPARE(ticks, 3);
        QVERIFY(!window.isVisible());
        QCOMPARE(log.matching(spdlog::level::err, "Error catch!").size(), 1);
        QCOMPARE(log.matching(spdlog::level::err, "Error catch!")[0].message,
                 trace("tick", "std::logic_error: third tick"));
    }

    // The real window: a handler of its own that fails (here the file
    // dialog, answered by a test that throws) ends the loop the same way.
    void window_handler_that_throws_ends_the_event_loop_with_0()
    {
        DesignerFixture fixture;
        QVERIFY2(fixture.ready(), qPrintable(fixture.error()));
        MyDesigner &window = fixture.open();
        MyDesigner::exec_file_dialog = [](QFileDialog &) -> int { throw std::runtime_error("dialog failed"); };
        LogRecorder log;
        QTimer::singleShot(0, &window, [&] { QTest::mouseClick(window.label_img_path, Qt::LeftButton); });
        QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!window.isVisible());
        const auto errors = log.matching(spdlog::level::err, "Error catch!");
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].message, trace("MyDesigner::__open_folder_dialog", "std::runtime_error: dialog failed"));
    }
};

QTEST_MAIN(TestExceptionHook)
#include "tst_main_exception_hook.moc"
