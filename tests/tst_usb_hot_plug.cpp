// The hot-plug hook on the stand-in window layer: what reaches the callback,
// what reaches the window's previous procedure, the registration filter, and
// the unhook on WM_DESTROY. The broadcasts, registrations and failing
// callbacks come from tests/usb_hot_plug_cases.h, which the Windows test
// program sends to a real window as well.

#include "libs/usb_hot_plug.h"
#include "platform/logger.h"
#include "platform/win32_standin.h"
#include "usb_hot_plug_cases.h"

#include <QtTest>

#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using namespace win32;
using hot_plug_cases::Bytes;
using hot_plug_cases::previous_result;
using hot_plug_cases::previous_seen;

// The window's own procedure, the one the hook replaces.
LRESULT previous_procedure(HWND window, UINT msg, WPARAM wparam, LPARAM lparam)
{
    // Besides the message it notes which procedure the window has at this moment.
    // destroy_unhooks() needs that to tell an unhook before WM_DESTROY is passed on from one after
    // it.
    previous_seen.push_back({window, msg, wparam, lparam, standin::window_procedure(window)});
    // The result depends on the message and wParam, so a test can tell whether the hook handed
    // back this value or one of its own.
    return previous_result(msg, wparam);
}

// Hex text makes a failed comparison of filters readable.
QByteArray hex(const Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size())).toHex();
}

// Holds its own copies of the text, since the log message that a sink receives refers to memory
// valid only during the call.
struct Entry
{
    std::string module;
    std::string function;
    spdlog::level::level_enum level;
    std::string message;
};

class RecordingSink final : public spdlog::sinks::base_sink<std::mutex>
{
public:
    // Takes the base class's mutex, the one held while records are added, and returns a copy that
    // later logging cannot change.
    std::vector<Entry> entries()
    {
        std::lock_guard lock(mutex_);
        return recorded;
    }

protected:
    // The base class calls this with mutex_ already locked; locking it again here would deadlock,
    // as std::mutex is not recursive.
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
        // The source names may be null pointers, from which a std::string must not be built, so
        // they become empty strings.
        recorded.push_back({msg.source.filename ? msg.source.filename : "",
                            msg.source.funcname ? msg.source.funcname : "", msg.level,
                            std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}

private:
    std::vector<Entry> recorded;
};

} // namespace


class TestUsbHotPlug : public QObject
{
    Q_OBJECT

private:
    HWND window = nullptr;
    QList<bool> calls;
    std::shared_ptr<RecordingSink> sink;

    // A fresh window, hooked as the main window does it.
    void hook_window()
    {
        window = standin::create_window(&previous_procedure);
        // The callback keeps a pointer to this test object and records each call in order, so
        // repeated calls show up as well as missing ones.
        usb_hot_plug::register_device_notification(window, [this](bool attach) { calls.append(attach); });
    }

    // No broadcast becomes an lParam of 0. The address is good only while the caller's broadcast
    // lives, so no temporary may be passed.
    static LPARAM address(const std::optional<Bytes> &broadcast)
    {
        return broadcast ? reinterpret_cast<LPARAM>(broadcast->data()) : 0;
    }

    LRESULT send(UINT msg, WPARAM wparam, const std::optional<Bytes> &broadcast)
    {
        return standin::dispatch(window, msg, wparam, address(broadcast));
    }

    // Without this overload a plain Bytes would be copied into a temporary optional, and the
    // lParam would no longer equal the usb.data() that the tests compare it with.
    LRESULT send(UINT msg, WPARAM wparam, const Bytes &broadcast)
    {
        return standin::dispatch(window, msg, wparam, reinterpret_cast<LPARAM>(broadcast.data()));
    }

    // The previous procedure saw exactly this one message, unchanged.
    void verify_passed_on(UINT msg, WPARAM wparam, LPARAM lparam)
    {
        // The size comes first, so that the element accesses below are valid. A failing QCOMPARE
        // leaves only this helper; the calling test is marked failed but runs on.
        QCOMPARE(previous_seen.size(), std::size_t(1));
        QCOMPARE(previous_seen[0].window, window);
        QCOMPARE(previous_seen[0].msg, msg);
        QCOMPARE(previous_seen[0].wparam, wparam);
        QCOMPARE(previous_seen[0].lparam, lparam);
    }

private slots:
    void init()
    {
        // previous_seen is shared by all tests, so messages from the last one, including the
        // WM_DESTROY sent in cleanup(), are dropped here.
        previous_seen.clear();
        calls.clear();
        sink = std::make_shared<RecordingSink>();
        logging::add_sink(sink);
    }

    void cleanup()
    {
        logging::remove_sink(sink);
        // Clears the error that failed_registration_still_hooks() sets, so that later
        // registrations succeed.
        standin::fail_registrations(0);
        // Leave no window hooked for the next test.
        if (window != nullptr && standin::window_procedure(window) == LONG_PTR(&usb_hot_plug::localWndProc))
            standin::dispatch(window, WM_DESTROY, 0, 0);
        // A test that never makes a window then finds null in cleanup() and sends nothing to an
        // old one.
        window = nullptr;
    }

    void device_change_data()
    {
        QTest::addColumn<int>("index");
        const auto cases = hot_plug_cases::broadcast_cases();
        // Only the index goes through the data table; the test fetches the case itself from the
        // same list, so the order must be the same on each call.
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name.c_str()) << int(i);
    }

    // Whatever a device change carries, the message goes on unchanged and its
    // result comes back unchanged; only USB arrivals and completed removals
    // reach the callback, once each.
    void device_change()
    {
        QFETCH(int, index);
        // A copy, not a reference, so it does not depend on how long the returned list lives. The
        // same object then supplies the address for sending and for checking.
        const hot_plug_cases::BroadcastCase example = hot_plug_cases::broadcast_cases()[std::size_t(index)];
        hook_window();

        const LRESULT result = send(WM_DEVICECHANGE, example.event, example.broadcast);

        // Compares the whole sequence, so a doubled call or a call for an ignored event fails too.
        QCOMPARE(calls, QList<bool>(example.calls.begin(), example.calls.end()));
        QCOMPARE(result, previous_result(WM_DEVICECHANGE, example.event));
        verify_passed_on(WM_DEVICECHANGE, example.event, address(example.broadcast));
        // Records still on their way to the sink must arrive before it is found empty.
        logging::drain();
        QVERIFY(sink->entries().empty());
    }

    void other_messages_pass_unchanged_data()
    {
        QTest::addColumn<UINT>("msg");
        QTest::addColumn<WPARAM>("wparam");
        QTest::addColumn<LPARAM>("lparam");
        // An lParam that is no address: the hook must not look at it.
        QTest::newRow("paint") << UINT(0x000F) << WPARAM(0) << LPARAM(1);
        QTest::newRow("size") << UINT(0x0005) << WPARAM(2) << LPARAM(0x03000400);
        // All bits set in each value, to catch a conversion to a narrower or differently signed
        // type on the way through.
        QTest::newRow("extreme values") << UINT(0xFFFFFFFF) << ~WPARAM(0) << LPARAM(-1);
        // The arrival code under another message: the hook must look at the message number before
        // it reads wParam, or it would follow an lParam of 3 as an address.
        QTest::newRow("device change code as wParam") << UINT(0x0400) << WPARAM(DBT_DEVICEARRIVAL) << LPARAM(3);
    }

    void other_messages_pass_unchanged()
    {
        QFETCH(UINT, msg);
        QFETCH(WPARAM, wparam);
        QFETCH(LPARAM, lparam);
        hook_window();

        // Dispatched directly, because these lParams are plain numbers and not addresses of a
        // broadcast.
        const LRESULT result = standin::dispatch(window, msg, wparam, lparam);

        QCOMPARE(result, previous_result(msg, wparam));
        verify_passed_on(msg, wparam, lparam);
        QVERIFY(calls.isEmpty());
        // Other messages must leave the hook in place; only WM_DESTROY takes it out.
        QCOMPARE(standin::window_procedure(window), LONG_PTR(&usb_hot_plug::localWndProc));
    }

    void callback_failure_is_contained_data()
    {
        QTest::addColumn<int>("index");
        const auto cases = hot_plug_cases::callback_failure_cases();
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name.c_str()) << int(i);
    }

    void callback_failure_is_contained()
    {
        QFETCH(int, index);
        const hot_plug_cases::CallbackFailureCase example = hot_plug_cases::callback_failure_cases()[std::size_t(index)];
        // Not hook_window(), whose callback only records; this one has to fail.
        window = standin::create_window(&previous_procedure);
        usb_hot_plug::register_device_notification(window, hot_plug_cases::failing_callback(example.failure));
        const Bytes usb = hot_plug_cases::interface_broadcast(hot_plug_cases::usb_name());

        const LRESULT result = send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, usb);

        // The failing callback changes neither the result nor the passing on of the message.
        QCOMPARE(result, previous_result(WM_DEVICECHANGE, DBT_DEVICEARRIVAL));
        verify_passed_on(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(usb.data()));
        logging::drain();
        const std::vector<Entry> entries = sink->entries();
        // An empty text marks a failure that must leave no log record, so the checks of the
        // record's fields are skipped.
        if (example.logged.empty()) {
            QVERIFY(entries.empty());
            return;
        }
        QCOMPARE(entries.size(), std::size_t(1));
        QCOMPARE(entries[0].module, std::string("libs.usb_hot_plug"));
        QCOMPARE(entries[0].function, std::string("localWndProc"));
        QCOMPARE(entries[0].level, spdlog::level::err);
        QCOMPARE(entries[0].message, example.logged);
    }

    // The previous procedure is back in the window before it sees
    // WM_DESTROY; the hook sees nothing afterwards.
    void destroy_unhooks()
    {
        hook_window();
        QCOMPARE(standin::window_procedure(window), LONG_PTR(&usb_hot_plug::localWndProc));

        const LRESULT result = standin::dispatch(window, WM_DESTROY, 7, 8);

        QCOMPARE(result, previous_result(WM_DESTROY, 7));
        verify_passed_on(WM_DESTROY, 7, 8);
        // The procedure noted during the call, not after it: the hook has to restore the window
        // first and pass WM_DESTROY on second.
        QCOMPARE(previous_seen[0].procedure_in_window, LONG_PTR(&previous_procedure));
        QCOMPARE(standin::window_procedure(window), LONG_PTR(&previous_procedure));

        // verify_passed_on() expects exactly one message, so the WM_DESTROY is dropped before the
        // next one is sent.
        previous_seen.clear();
        const Bytes usb = hot_plug_cases::interface_broadcast(hot_plug_cases::usb_name());
        const LRESULT later = send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, usb);
        QVERIFY(calls.isEmpty());
        QCOMPARE(later, previous_result(WM_DEVICECHANGE, DBT_DEVICEARRIVAL));
        verify_passed_on(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(usb.data()));
    }

    // A second registration on the same window takes the place of the first
    // one's state; the window's own procedure stays the one that messages go
    // on to, once each, and the one that WM_DESTROY puts back.
    void second_registration_keeps_the_previous_procedure()
    {
        hook_window();
        QList<bool> second_calls;
        // The window already has the hook as its procedure here. Saving that as the previous one
        // would make the hook pass messages to itself without end.
        usb_hot_plug::register_device_notification(window, [&](bool attach) { second_calls.append(attach); });
        QCOMPARE(standin::window_procedure(window), LONG_PTR(&usb_hot_plug::localWndProc));
        const Bytes usb = hot_plug_cases::interface_broadcast(hot_plug_cases::usb_name());

        const LRESULT result = send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, usb);

        QCOMPARE(result, previous_result(WM_DEVICECHANGE, DBT_DEVICEARRIVAL));
        verify_passed_on(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(usb.data()));
        QCOMPARE(second_calls, QList<bool>{true});
        // The first callback must be replaced, not kept beside the second.
        QVERIFY(calls.isEmpty());

        previous_seen.clear();
        const LRESULT destroyed = standin::dispatch(window, WM_DESTROY, 0, 0);
        QCOMPARE(destroyed, previous_result(WM_DESTROY, 0));
        verify_passed_on(WM_DESTROY, 0, 0);
        QCOMPARE(standin::window_procedure(window), LONG_PTR(&previous_procedure));
    }

    void registration_filter_data()
    {
        QTest::addColumn<int>("index");
        const auto cases = hot_plug_cases::registration_cases();
        for (std::size_t i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name.c_str()) << int(i);
    }

    void registration_filter()
    {
        QFETCH(int, index);
        const hot_plug_cases::RegistrationCase example = hot_plug_cases::registration_cases()[std::size_t(index)];
        window = standin::create_window(&previous_procedure);
        // The list may already hold entries from earlier tests, so the test counts from here and
        // looks at the last entry.
        const std::size_t before = standin::registrations().size();

        // The view of the GUID text points into example, which outlives the call. A case without a
        // GUID passes nullopt.
        const HDEVNOTIFY result = usb_hot_plug::register_device_notification(
            window, [](bool) {}, example.guid ? std::optional<std::string_view>(*example.guid) : std::nullopt,
            example.devicetype);

        const std::vector<standin::Registration> made = standin::registrations();
        QCOMPARE(made.size(), before + 1);
        const standin::Registration &registration = made.back();
        QCOMPARE(registration.recipient, HANDLE(window));
        QCOMPARE(registration.flags, example.flags);
        QVERIFY(result != nullptr);
        // The caller gets the very handle that the registration returned, not merely some handle
        // that is not null.
        QCOMPARE(result, registration.result);
        QCOMPARE(hex(registration.filter), hex(hot_plug_cases::expected_filter(example)));
        QCOMPARE(standin::window_procedure(window), LONG_PTR(&usb_hot_plug::localWndProc));
    }

    void registration_by_default_takes_every_interface_class()
    {
        window = standin::create_window(&previous_procedure);
        usb_hot_plug::register_device_notification(window, [](bool) {});
        const standin::Registration registration = standin::registrations().back();
        QCOMPARE(registration.flags, DWORD(DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES));
        QCOMPARE(registration.filter.size(), std::size_t(540));
        // In the broadcast header the device type follows the four-byte size, so index 4 is its
        // lowest byte on little-endian Windows.
        QCOMPARE(registration.filter[4], std::uint8_t(DBT_DEVTYP_DEVICEINTERFACE));
    }

    void invalid_guid_changes_nothing_data()
    {
        QTest::addColumn<QString>("guid");
        for (const auto &example : hot_plug_cases::invalid_guid_cases())
            QTest::newRow(example.name.c_str()) << QString::fromStdString(example.guid);
    }

    void invalid_guid_changes_nothing()
    {
        QFETCH(QString, guid);
        window = standin::create_window(&previous_procedure);
        // Kept in a variable because the call takes a view; the text has to live until it returns.
        const std::string text = guid.toStdString();
        const std::size_t before = standin::registrations().size();

        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 usb_hot_plug::register_device_notification(window, [](bool) {}, text));

        // The GUID has to be rejected before anything is registered or hooked; otherwise the
        // caller would get an exception and a changed window.
        QCOMPARE(standin::registrations().size(), before);
        QCOMPARE(standin::window_procedure(window), LONG_PTR(&previous_procedure));
    }

    // A refused registration goes unnoticed: null comes back and the window
    // procedure is replaced all the same.
    void failed_registration_still_hooks()
    {
        standin::fail_registrations(ERROR_INVALID_PARAMETER);
        window = standin::create_window(&previous_procedure);

        const HDEVNOTIFY result = usb_hot_plug::register_device_notification(window, [](bool) {});

        QCOMPARE(result, HDEVNOTIFY(nullptr));
        QCOMPARE(standin::window_procedure(window), LONG_PTR(&usb_hot_plug::localWndProc));
        // The hook is not just in place but working: an ordinary message still reaches the
        // previous procedure and brings its result back.
        const LRESULT passed = standin::dispatch(window, 0x000F, 1, 2);
        QCOMPARE(passed, previous_result(0x000F, 1));
        verify_passed_on(0x000F, 1, 2);
    }
};

QTEST_MAIN(TestUsbHotPlug)
#include "tst_usb_hot_plug.moc"
