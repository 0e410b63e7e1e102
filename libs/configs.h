#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <string>

class ToolsPath;

// The settings kept between runs, in "configs.json" in the settings folder.
// Every assignment rewrites the whole file at once; the store never reports a
// problem with its file: one that cannot be read is ignored, and a failed
// write leaves the new value in memory only.
class Configs
{
public:
    using Value = nlohmann::ordered_json;

    // Creates the settings folder (with its parents) and reads the file.
    // Throws std::runtime_error when the folder cannot be created.
    explicit Configs(const ToolsPath &paths);

    Value image_path() const;          // no value when absent
    Value burn_auto_download() const;  // false when absent
    Value get(const std::string &name) const; // any other setting; no value when absent

    // Stores `value` under `name` and rewrites the file. Names beginning with
    // "_" are reserved for the store itself and are ignored.
    void set(const std::string &name, Value value);

    const QString config_path;

    // The file's text for `settings`: one line, ", " and ": " between the
    // parts, every character outside printable ASCII as a \u escape.
    static std::string serialise(const Value &settings);
    // The settings that a file's bytes hold; empty for anything but a JSON
    // object (a byte-order mark included) and for one nested more than 512
    // levels deep.
    static Value parse(const std::string &bytes);

private:
    void save_json() const;

    Value data;
};

// The single instance, made once at start-up from prj_path() (tests make their
// own for a temporary base folder).
Configs &configs();
void make_configs();
