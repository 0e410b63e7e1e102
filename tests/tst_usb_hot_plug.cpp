// The hot-plug hook on the stand-in window layer: what reaches the callback,
// what reaches the window's previous procedure, the registration filter, and
// the unhook on WM_DESTROY. Broadcasts are built byte by byte in the
// platform's little-endian layout, each exactly as long as the system would
// make it, so that a read past its end shows under the sanitizers.

#include "libs/usb_hot_plug.h"
#include "platform/logger.h"
#include "platform/win32_standin.h"

#include <QtTest>

#include <spdlog/sinks/base_sink.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

using namespace win32;

constexpr char16_t kUsbLower[] = u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
constexpr char16_t kUsbUpper[] = u"{A5DCBF10-6530-11D2-901F-00C04FB951ED}";
constexpr char16_t kHidLower[] = u"{4d1e55b2-f16f-11cf-88cb-001111000030}";

struct Message
{
    HWND window;
    UINT msg;
    WPARAM wparam;
    LPARAM lparam;
    LONG_PTR procedure_in_window; // what the window held while this message ran
};

std::vector<Message> previous_seen;

LRESULT previous_result(UINT msg, WPARAM wparam)
{
    return LRESULT(0x5000 + msg) ^ LRESULT(wparam);
}

// The window's own procedure, the one the hook replaces.
LRESULT previous_procedure(HWND window, UINT msg, WPARAM wparam, LPARAM lparam)
{
    previous_seen.push_back({window, msg, wparam, lparam, standin::window_procedure(window)});
    return previous_result(msg, wparam);
}

void put_u32(QByteArray &bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.append(char(value >> (8 * i)));
}

void put_utf16(QByteArray &bytes, const std::u16string &text)
{
    for (const char16_t unit : text) {
        bytes.append(char(unit & 0xFF));
        bytes.append(char(unit >> 8));
    }
}

// A device-interface broadcast: header, class GUID, the name and its NUL.
QByteArray interface_broadcast(const std::u16string &name, std::uint32_t type = DBT_DEVTYP_DEVICEINTERFACE)
{
    QByteArray bytes;
    put_u32(bytes, std::uint32_t(28 + 2 * (name.size() + 1)));
    put_u32(bytes, type);
    put_u32(bytes, 0);
    bytes.append(QByteArray(16, '\x11')); // class GUID, not read by the hook
    put_utf16(bytes, name);
    put_utf16(bytes, std::u16string(1, u'\0'));
    return bytes;
}

// A volume broadcast: header, unit mask, flags (18 bytes).
QByteArray volume_broadcast()
{
    QByteArray bytes;
    put_u32(bytes, 18);
    put_u32(bytes, DBT_DEVTYP_VOLUME);
    put_u32(bytes, 0);
    put_u32(bytes, 1u << 4); // drive E:
    bytes.append(2, '\0');
    return bytes;
}

// A serial-port broadcast: header and the port name.
QByteArray port_broadcast()
{
    const std::u16string name = u"COM3";
    QByteArray bytes;
    put_u32(bytes, std::uint32_t(12 + 2 * (name.size() + 1)));
    put_u32(bytes, DBT_DEVTYP_PORT);
    put_u32(bytes, 0);
    put_utf16(bytes, name);
    put_utf16(bytes, std::u16string(1, u'\0'));
    return bytes;
}

std::u16string usb_name()
{
    return std::u16string(u"\\\\?\\USB#VID_1A86&PID_7523#5&2f3a1c&0&2#") + kUsbLower;
}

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
    std::vector<Entry> entries()
    {
        std::lock_guard lock(mutex_);
        return recorded;
    }

protected:
    void sink_it_(const spdlog::details::log_msg &msg) override
    {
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
        usb_hot_plug::register_device_notification(window, [this](bool attach) { calls.append(attach); });
    }

    LRESULT send(UINT msg, WPARAM wparam, const QByteArray &broadcast)
    {
        const LPARAM lparam = broadcast.isNull() ? 0 : reinterpret_cast<LPARAM>(broadcast.constData());
        return standin::dispatch(window, msg, wparam, lparam);
    }

    // The previous procedure saw exactly this one message, unchanged.
    void verify_passed_on(UINT msg, WPARAM wparam, LPARAM lparam)
    {
        QCOMPARE(previous_seen.size(), std::size_t(1));
        QCOMPARE(previous_seen[0].window, window);
        QCOMPARE(previous_seen[0].msg, msg);
        QCOMPARE(previous_seen[0].wparam, wparam);
        QCOMPARE(previous_seen[0].lparam, lparam);
    }

private slots:
    void init()
    {
        previous_seen.clear();
        calls.clear();
        sink = std::make_shared<RecordingSink>();
        logging::add_sink(sink);
    }

    void cleanup()
    {
        logging::remove_sink(sink);
        standin::fail_registrations(0);
        // Leave no window hooked for the next test.
        if (window != nullptr && standin::window_procedure(window) == LONG_PTR(&usb_hot_plug::localWndProc))
            standin::dispatch(window, WM_DESTROY, 0, 0);
        window = nullptr;
    }

    void device_change_data()
    {
        QTest::addColumn<WPARAM>("event");
        QTest::addColumn<QByteArray>("broadcast");
        QTest::addColumn<QList<bool>>("expected");

        const QByteArray usb = interface_broadcast(usb_name());
        QTest::newRow("arrival") << WPARAM(DBT_DEVICEARRIVAL) << usb << QList<bool>{true};
        QTest::newRow("removal complete") << WPARAM(DBT_DEVICEREMOVECOMPLETE) << usb << QList<bool>{false};
        QTest::newRow("query remove") << WPARAM(DBT_DEVICEQUERYREMOVE) << usb << QList<bool>{};
        QTest::newRow("query remove failed") << WPARAM(DBT_DEVICEQUERYREMOVEFAILED) << usb << QList<bool>{};
        QTest::newRow("remove pending") << WPARAM(DBT_DEVICEREMOVEPENDING) << usb << QList<bool>{};
        QTest::newRow("custom event") << WPARAM(DBT_CUSTOMEVENT) << usb << QList<bool>{};
        QTest::newRow("no broadcast") << WPARAM(DBT_DEVICEARRIVAL) << QByteArray() << QList<bool>{};
        QTest::newRow("upper-case GUID only")
            << WPARAM(DBT_DEVICEARRIVAL)
            << interface_broadcast(std::u16string(u"\\\\?\\USB#VID_1A86&PID_7523#1#") + kUsbUpper) << QList<bool>{};
        QTest::newRow("other interface class")
            << WPARAM(DBT_DEVICEARRIVAL)
            << interface_broadcast(std::u16string(u"\\\\?\\HID#VID_046D&PID_C52B&MI_00#7&1#") + kHidLower)
            << QList<bool>{};
        QTest::newRow("volume") << WPARAM(DBT_DEVICEARRIVAL) << volume_broadcast() << QList<bool>{};
        QTest::newRow("port") << WPARAM(DBT_DEVICEARRIVAL) << port_broadcast() << QList<bool>{};
        QTest::newRow("USB GUID text under another header type")
            << WPARAM(DBT_DEVICEARRIVAL) << interface_broadcast(usb_name(), DBT_DEVTYP_HANDLE) << QList<bool>{};
        QTest::newRow("GUID alone as the name") << WPARAM(DBT_DEVICEARRIVAL) << interface_broadcast(kUsbLower)
                                                << QList<bool>{true};
        QTest::newRow("empty name") << WPARAM(DBT_DEVICEARRIVAL) << interface_broadcast(u"") << QList<bool>{};

        // The name's buffer holds 256 units: a name that runs on is searched
        // in those only, and a NUL ends it earlier.
        QTest::newRow("GUID ends at unit 256")
            << WPARAM(DBT_DEVICEARRIVAL) << interface_broadcast(std::u16string(256 - 38, u'x') + kUsbLower)
            << QList<bool>{true};
        QTest::newRow("GUID runs past unit 256")
            << WPARAM(DBT_DEVICEARRIVAL) << interface_broadcast(std::u16string(256 - 37, u'x') + kUsbLower)
            << QList<bool>{};
        QTest::newRow("GUID after the first NUL")
            << WPARAM(DBT_DEVICEARRIVAL)
            << interface_broadcast(std::u16string(u"\\\\?\\USB#VID_1A86") + u'\0' + kUsbLower) << QList<bool>{};
    }

    // Whatever a device change carries, the message goes on unchanged and its
    // result comes back unchanged; only USB arrivals and completed removals
    // reach the callback, once each.
    void device_change()
    {
        QFETCH(WPARAM, event);
        QFETCH(QByteArray, broadcast);
        QFETCH(QList<bool>, expected);
        hook_window();

        const LRESULT result = send(WM_DEVICECHANGE, event, broadcast);

        QCOMPARE(calls, expected);
        QCOMPARE(result, previous_result(WM_DEVICECHANGE, event));
        verify_passed_on(WM_DEVICECHANGE, event, broadcast.isNull() ? 0 : LPARAM(broadcast.constData()));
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
        QTest::newRow("extreme values") << UINT(0xFFFFFFFF) << ~WPARAM(0) << LPARAM(-1);
        QTest::newRow("device change code as wParam") << UINT(0x0400) << WPARAM(DBT_DEVICEARRIVAL) << LPARAM(3);
    }

    void other_messages_pass_unchanged()
    {
        QFETCH(UINT, msg);
        QFETCH(WPARAM, wparam);
        QFETCH(LPARAM, lparam);
        hook_window();

        const LRESULT result = standin::dispatch(window, msg, wparam, lparam);

        QCOMPARE(result, previous_result(msg, wparam));
        verify_passed_on(msg, wparam, lparam);
        QVERIFY(calls.isEmpty());
        QCOMPARE(standin::window_procedure(window), LONG_PTR(&usb_hot_plug::localWndProc));
    }

    void callback_failure_is_contained_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("logged"); // empty: nothing logged
        QTest::newRow("invalid value") << 0 << QString();
        QTest::newRow("invalid value, derived") << 1 << QString();
        QTest::newRow("runtime error") << 2 << QStringLiteral("usb hot-plug callback failed: board went away");
        QTest::newRow("not a standard exception") << 3 << QStringLiteral("usb hot-plug callback failed: unknown error");
        QTest::newRow("empty callback") << 4 << QStringLiteral("usb hot-plug callback failed: bad_function_call");
    }

    void callback_failure_is_contained()
    {
        QFETCH(int, kind);
        QFETCH(QString, logged);
        struct OutOfRange : std::invalid_argument
        {
            using std::invalid_argument::invalid_argument;
        };
        window = standin::create_window(&previous_procedure);
        usb_hot_plug::Callback callback = [kind](bool) {
            switch (kind) {
            case 0: throw std::invalid_argument("bad value");
            case 1: throw OutOfRange("bad value");
            case 2: throw std::runtime_error("board went away");
            default: throw 42;
            }
        };
        if (kind == 4)
            callback = nullptr;
        usb_hot_plug::register_device_notification(window, callback);
        const QByteArray usb = interface_broadcast(usb_name());

        const LRESULT result = send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, usb);

        QCOMPARE(result, previous_result(WM_DEVICECHANGE, DBT_DEVICEARRIVAL));
        verify_passed_on(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(usb.constData()));
        logging::drain();
        const std::vector<Entry> entries = sink->entries();
        if (logged.isEmpty()) {
            QVERIFY(entries.empty());
            return;
        }
        QCOMPARE(entries.size(), std::size_t(1));
        QCOMPARE(entries[0].module, std::string("libs.usb_hot_plug"));
        QCOMPARE(entries[0].function, std::string("localWndProc"));
        QCOMPARE(entries[0].level, spdlog::level::err);
        QCOMPARE(QString::fromStdString(entries[0].message), logged);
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
        QCOMPARE(previous_seen[0].procedure_in_window, LONG_PTR(&previous_procedure));
        QCOMPARE(standin::window_procedure(window), LONG_PTR(&previous_procedure));

        previous_seen.clear();
        const QByteArray usb = interface_broadcast(usb_name());
        const LRESULT later = send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, usb);
        QVERIFY(calls.isEmpty());
        QCOMPARE(later, previous_result(WM_DEVICECHANGE, DBT_DEVICEARRIVAL));
        verify_passed_on(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, LPARAM(usb.constData()));
    }

    void registration_filter_data()
    {
        QTest::addColumn<QString>("guid"); // null: none given
        QTest::addColumn<DWORD>("devicetype");
        QTest::addColumn<DWORD>("flags");
        QTest::addColumn<QByteArray>("class_guid");

        const QByteArray zero(16, '\0');
        // {A5DCBF10-6530-11D2-901F-00C04FB951ED}: three little-endian groups,
        // then eight bytes as written.
        const QByteArray usb = QByteArray::fromHex("10bfdca53065d211901f00c04fb951ed");
        QTest::newRow("no GUID") << QString() << DWORD(DBT_DEVTYP_DEVICEINTERFACE) << DWORD(4) << zero;
        QTest::newRow("empty GUID") << QString("") << DWORD(DBT_DEVTYP_DEVICEINTERFACE) << DWORD(4) << zero;
        QTest::newRow("USB GUID") << QString("{A5DCBF10-6530-11D2-901F-00C04FB951ED}")
                                  << DWORD(DBT_DEVTYP_DEVICEINTERFACE) << DWORD(0) << usb;
        QTest::newRow("lower-case GUID") << QString("{a5dcbf10-6530-11d2-901f-00c04fb951ed}")
                                         << DWORD(DBT_DEVTYP_DEVICEINTERFACE) << DWORD(0) << usb;
        QTest::newRow("another device type") << QString() << DWORD(DBT_DEVTYP_VOLUME) << DWORD(4) << zero;
    }

    void registration_filter()
    {
        QFETCH(QString, guid);
        QFETCH(DWORD, devicetype);
        QFETCH(DWORD, flags);
        QFETCH(QByteArray, class_guid);
        window = standin::create_window(&previous_procedure);
        const std::string text = guid.toStdString();
        const std::size_t before = standin::registrations().size();

        const HDEVNOTIFY result = usb_hot_plug::register_device_notification(
            window, [](bool) {}, guid.isNull() ? std::nullopt : std::optional<std::string_view>(text), devicetype);

        const std::vector<standin::Registration> made = standin::registrations();
        QCOMPARE(made.size(), before + 1);
        const standin::Registration &registration = made.back();
        QCOMPARE(registration.recipient, HANDLE(window));
        QCOMPARE(registration.flags, flags);
        QVERIFY(result != nullptr);
        QCOMPARE(result, registration.result);

        QByteArray expected;
        put_u32(expected, 540);
        put_u32(expected, devicetype);
        put_u32(expected, 0);
        expected += class_guid;
        expected += QByteArray(512, '\0');
        const QByteArray filter(reinterpret_cast<const char *>(registration.filter.data()),
                                qsizetype(registration.filter.size()));
        QCOMPARE(filter.toHex(), expected.toHex());
        QCOMPARE(standin::window_procedure(window), LONG_PTR(&usb_hot_plug::localWndProc));
    }

    void registration_by_default_takes_every_interface_class()
    {
        window = standin::create_window(&previous_procedure);
        usb_hot_plug::register_device_notification(window, [](bool) {});
        const standin::Registration registration = standin::registrations().back();
        QCOMPARE(registration.flags, DWORD(DEVICE_NOTIFY_WINDOW_HANDLE | DEVICE_NOTIFY_ALL_INTERFACE_CLASSES));
        QCOMPARE(registration.filter.size(), std::size_t(540));
        QCOMPARE(registration.filter[4], std::uint8_t(DBT_DEVTYP_DEVICEINTERFACE));
    }

    void invalid_guid_changes_nothing_data()
    {
        QTest::addColumn<QString>("guid");
        QTest::newRow("words") << QString("not a guid");
        QTest::newRow("no braces") << QString("A5DCBF10-6530-11D2-901F-00C04FB951ED");
        QTest::newRow("group too short") << QString("{A5DCBF1-6530-11D2-901F-00C04FB951ED0}");
        QTest::newRow("not hexadecimal") << QString("{A5DCBF10-6530-11D2-901F-00C04FB951EG}");
        QTest::newRow("too long") << QString("{A5DCBF10-6530-11D2-901F-00C04FB951ED}0");
        QTest::newRow("blank") << QString(" ");
    }

    void invalid_guid_changes_nothing()
    {
        QFETCH(QString, guid);
        window = standin::create_window(&previous_procedure);
        const std::string text = guid.toStdString();
        const std::size_t before = standin::registrations().size();

        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 usb_hot_plug::register_device_notification(window, [](bool) {}, text));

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
        const LRESULT passed = standin::dispatch(window, 0x000F, 1, 2);
        QCOMPARE(passed, previous_result(0x000F, 1));
        verify_passed_on(0x000F, 1, 2);
    }
};

QTEST_MAIN(TestUsbHotPlug)
#include "tst_usb_hot_plug.moc"
