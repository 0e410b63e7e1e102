#include "libs/configs.h"

#include "libs/path.h"
#include "platform/code_page_text.h"
#include "platform/fs_path.h"
#include "platform/in_place_write.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace {

void append_escaped(std::string &out, const std::string &text)
{
    static const char digits[] = "0123456789abcdef";
    auto unicode_escape = [&](unsigned unit) {
        out += "\\u";
        for (int shift = 12; shift >= 0; shift -= 4)
            out.push_back(digits[(unit >> shift) & 0xF]);
    };
    out.push_back('"');
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        unsigned c = bytes[i];
        std::size_t length = 1;
        unsigned code = c;
        if (c >= 0xF0 && i + 3 < size) {
            length = 4;
            code = ((c & 0x07u) << 18) | ((bytes[i + 1] & 0x3Fu) << 12) | ((bytes[i + 2] & 0x3Fu) << 6)
                   | (bytes[i + 3] & 0x3Fu);
        } else if (c >= 0xE0 && i + 2 < size) {
            length = 3;
            code = ((c & 0x0Fu) << 12) | ((bytes[i + 1] & 0x3Fu) << 6) | (bytes[i + 2] & 0x3Fu);
        } else if (c >= 0xC0 && i + 1 < size) {
            length = 2;
            code = ((c & 0x1Fu) << 6) | (bytes[i + 1] & 0x3Fu);
        }
        i += length;
        switch (code) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        default: break;
        }
        if (code >= 0x20 && code <= 0x7E) {
            out.push_back(char(code));
        } else if (code > 0xFFFF) {
            const unsigned offset = code - 0x10000;
            unicode_escape(0xD800 + (offset >> 10));
            unicode_escape(0xDC00 + (offset & 0x3FF));
        } else {
            unicode_escape(code);
        }
    }
    out.push_back('"');
}

void append_value(std::string &out, const Configs::Value &value)
{
    if (value.is_object()) {
        out.push_back('{');
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ", ";
            first = false;
            append_escaped(out, it.key());
            out += ": ";
            append_value(out, it.value());
        }
        out.push_back('}');
    } else if (value.is_array()) {
        out.push_back('[');
        bool first = true;
        for (const auto &element : value) {
            if (!first)
                out += ", ";
            first = false;
            append_value(out, element);
        }
        out.push_back(']');
    } else if (value.is_string()) {
        append_escaped(out, value.get_ref<const std::string &>());
    } else {
        out += value.dump();
    }
}

// Deeper than this, a file is not taken as settings. The program itself
// writes only plain values; a copy or the rewrite of a value nested a hundred
// thousand levels deep would run out of stack, and every start rewrites the
// file.
constexpr std::size_t kDeepestNesting = 512;

bool nested_deeper_than(const std::string &bytes, std::size_t limit)
{
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

std::unique_ptr<Configs> &instance()
{
    static std::unique_ptr<Configs> store;
    return store;
}

} // namespace

Configs::Configs(const ToolsPath &paths)
    : config_path(ToolsPath::join(paths.configs(), QStringLiteral("configs.json")))
{
    const QString folder = paths.configs();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the settings folder \"" + folder.toStdString() + "\"");

    QFile file(config_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return;
#ifdef _WIN32
    // The file is read in the system's 8-bit code page, as any text file of
    // the program is; what we write ourselves is ASCII and reads the same. A
    // file with bytes that are no text there is no settings file.
    const std::optional<std::string> text =
        utf8_from_ansi_code_page(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (!text)
        return;
    data = parse(*text);
#else
    data = parse(std::string(bytes.constData(), std::size_t(bytes.size())));
#endif
}

Configs::Value Configs::parse(const std::string &bytes)
{
    // The parser would skip a byte-order mark; a settings file must not have one.
    if (bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF
        && static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
        return Value::object();
    if (nested_deeper_than(bytes, kDeepestNesting))
        return Value::object();
    Value parsed = Value::parse(bytes, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return Value::object();
    return parsed;
}

std::string Configs::serialise(const Value &settings)
{
    std::string out;
    append_value(out, settings.is_object() ? settings : Value::object());
    return out;
}

Configs::Value Configs::image_path() const
{
    return get("image_path");
}

Configs::Value Configs::burn_auto_download() const
{
    const auto found = data.find("burn_auto_download");
    return found == data.end() ? Value(false) : *found;
}

Configs::Value Configs::get(const std::string &name) const
{
    const auto found = data.find(name);
    return found == data.end() ? Value() : *found;
}

void Configs::set(const std::string &name, Value value)
{
    if (!name.empty() && name[0] == '_')
        return;
    data[name] = std::move(value);
    save_json();
}

void Configs::save_json() const
{
    // Written aside and renamed over the old file, so that a crash or a full
    // disk in the middle leaves the previous settings rather than none. A
    // folder that takes no new file still lets a writable file be rewritten
    // in place, as a plain write would.
    QSaveFile file(config_path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const std::string text = serialise(data);
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        file.cancelWriting();
        return;
    }
    if (file.commit() || file.error() != QFileDevice::RenameError)
        return;
    // Everything was written aside, but the old file would not make way: on
    // Windows another program that holds it without delete sharing (an
    // editor, a virus scanner) refuses the replace, where a plain write still
    // goes through. The aside copy is gone by now.
    // Such a program may also map the file, and then the file will not be
    // shortened either: blanks, which JSON reads past, take the old text's
    // tail rather than leave it to spoil the next start's reading.
    write_in_place(fs_path(config_path), text, ' ');
}

Configs &configs()
{
    auto &store = instance();
    if (!store)
        throw std::logic_error("configs used before the start-up made it");
    return *store;
}

void make_configs()
{
    instance() = std::make_unique<Configs>(prj_path());
}
