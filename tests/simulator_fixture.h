#pragma once

// SimulatorFixture: a temporary base folder with the board simulator
// (tests/board_simulator) installed as tools/windows/upgcmd.exe, a scenario
// that the test builds rule by rule, and the argument lists that reached it.
//
//     SimulatorFixture sim;                    // SimulatorFixture sim("with blank") for a blank in the path
//     QVERIFY2(sim.ready(), qPrintable(sim.error()));
//     sim.use_as_prj_path();                   // prj_path() now points into the base folder
//     sim.on({"-l"}, SimReply().out("Bus:Port 2:1-2\n  - Boot stage : 2\n"));
//     sim.on({"-p", "**"}, SimReply().out("Progress: %10.00\n").wait_for("go").out("Progress: %99.00\n"));
//     sim.on({"-i", "*"}, {SimReply().exit(1), SimReply().out("...")});   // one reply per run, the last repeats
//     sim.on_file({"-i", "*"}, 1, ".img", SimReply().out("..."));  // only for an existing *.img
//     sim.otherwise(SimReply().exit(3));       // any other command line
//     ... run the code under test ...
//     sim.release("go");                       // lets a wait_for("go") step go on
//     QCOMPARE(sim.records(), (QList<QStringList>{{"-l"}}));
//
// In an argument pattern "*" stands for any one argument and "**" for any run
// of them. Every on() and otherwise() rewrites the scenario at once (a run
// already going keeps the scenario it started with); rules are tried in the
// order they were added. The full scenario format is described at the top of
// tests/board_simulator/board_simulator.cpp.

#include "libs/path.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#ifndef TOVRIMEX_SIMULATOR
#error "the board simulator is not built; tests/board_simulator must define the board_simulator target"
#endif

// What the simulated tool does for one run: its steps in order, then its end.
class SimReply
{
public:
    // Bytes on standard output / standard error, `repeat` times in a row.
    // Anything goes: invalid UTF-8, "\r\n", a lone "\r", NUL.
    SimReply &out(const QByteArray &bytes, qint64 repeat = 1) { return write("stdout", bytes, repeat); }
    SimReply &err(const QByteArray &bytes, qint64 repeat = 1) { return write("stderr", bytes, repeat); }
    SimReply &sleep(int ms) { return step({{"sleep_ms", ms}}); }
    // Waits until SimulatorFixture::release(name) has been called.
    SimReply &wait_for(const QString &name) { return step({{"wait_file", name.toStdString()}}); }
    // Reads standard input to its end and prints "stdin: N bytes\n".
    SimReply &count_stdin() { return step({{"stdin", "count"}}); }
    // A pause between every two steps, e.g. progress lines over time.
    SimReply &pause_between_steps(int ms) { return set("pause_ms", ms); }
    SimReply &exit(int status) { return set("exit", status); }
    // Ends by a signal: "KILL", "TERM", "SEGV", "ABRT" or "INT".
    SimReply &signal(const char *name) { return set("signal", name); }
    // Never ends by itself after the steps.
    SimReply &hang() { return set("hang", true); }
    // Goes on when the process that started it ends (without this, a run
    // ends with its starter on Linux).
    SimReply &outlive_starter() { return set("outlive_starter", true); }
    // Makes the file `name` (SimulatorFixture::has_file tells).
    SimReply &touch(const QString &name) { return step({{"touch", name.toStdString()}}); }
    // Reports the descriptors that the tool holds at this step into the file
    // `name` (SimulatorFixture::descriptors reads it). Linux only.
    SimReply &report_descriptors(const QString &name) { return step({{"descriptors", name.toStdString()}}); }
    // Starts a process of the tool's own, on the tool's standard streams,
    // that does `reply` once the tool itself has ended. Linux only.
    SimReply &child(const SimReply &reply) { return step({{"child", reply.json}}); }

    nlohmann::json json = nlohmann::json::object();

private:
    SimReply &step(nlohmann::json value)
    {
        json["steps"].push_back(std::move(value));
        return *this;
    }
    SimReply &set(const char *key, nlohmann::json value)
    {
        json[key] = std::move(value);
        return *this;
    }
    SimReply &write(const std::string &stream, const QByteArray &bytes, qint64 repeat)
    {
        nlohmann::json value;
        // Text that is valid UTF-8 stays readable in the scenario file; other
        // bytes travel as hexadecimal.
        if (QString::fromUtf8(bytes).toUtf8() == bytes)
            value[stream] = bytes.toStdString();
        else
            value[stream + "_hex"] = bytes.toHex().toStdString();
        if (repeat != 1)
            value["repeat"] = repeat;
        return step(std::move(value));
    }
};

class SimulatorFixture
{
public:
    // `folder_name` becomes part of the base folder's name; one holding a
    // blank gives a tool path with a blank.
    explicit SimulatorFixture(const QString &folder_name = QStringLiteral("tovrimex"))
        : dir(QDir::tempPath() + QLatin1Char('/') + folder_name + QStringLiteral("-XXXXXX"))
    {
        if (!dir.isValid()) {
            problem = QStringLiteral("cannot make a temporary folder: ") + dir.errorString();
            return;
        }
        if (!QDir().mkpath(QFileInfo(tool_file()).path())) {
            problem = QStringLiteral("cannot make ") + QFileInfo(tool_file()).path();
            return;
        }
        if (!QFile::copy(QStringLiteral(TOVRIMEX_SIMULATOR), tool_file())) {
            problem = QStringLiteral("cannot copy the simulator to ") + tool_file();
            return;
        }
        QFile::setPermissions(tool_file(), QFile::permissions(tool_file()) | QFile::ExeOwner | QFile::ReadOwner);
        write_scenario();
    }

    bool ready() const { return problem.isEmpty(); }
    QString error() const { return problem; }

    QString base_folder() const { return dir.path(); }
    QString tool_file() const { return dir.filePath(QStringLiteral("tools/windows/upgcmd.exe")); }
    QString scenario_file() const { return dir.filePath(QStringLiteral("tools/windows/board_scenario.json")); }
    QString record_file() const { return dir.filePath(QStringLiteral("tools/windows/board_record.jsonl")); }
    // A program path whose folder is the base folder, as argv[0] would be.
    QString program_path() const { return dir.filePath(QStringLiteral("tovrimex-downloader")); }

    // Points the program's paths (prj_path()) at the base folder.
    void use_as_prj_path() const { make_prj_path(program_path()); }

    void on(const QStringList &args, const SimReply &reply)
    {
        rules.push_back({{"args", to_json(args)}, {"reply", reply.json}});
        write_scenario();
    }
    void on(const QStringList &args, const QList<SimReply> &replies)
    {
        nlohmann::json list = nlohmann::json::array();
        for (const SimReply &reply : replies)
            list.push_back(reply.json);
        rules.push_back({{"args", to_json(args)}, {"replies", list}});
        write_scenario();
    }
    // As on(), and only when argument `index` (from 0) names an existing file,
    // relative to the tool's current folder, whose name ends in `ends_with`.
    void on_file(const QStringList &args, int index, const QString &ends_with, const SimReply &reply)
    {
        rules.push_back({{"args", to_json(args)},
                         {"file", {{"arg", index}, {"ends_with", ends_with.toStdString()}}},
                         {"reply", reply.json}});
        write_scenario();
    }
    void otherwise(const SimReply &reply)
    {
        fallback = reply.json;
        write_scenario();
    }
    void clear_rules()
    {
        rules = nlohmann::json::array();
        fallback.reset();
        write_scenario();
    }

    // Every argument list that reached the tool, in the order of the runs.
    QList<QStringList> records() const
    {
        QList<QStringList> result;
        QFile file(record_file());
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const nlohmann::json args = nlohmann::json::parse(line.toStdString(), nullptr, false);
            QStringList list;
            if (args.is_array()) {
                for (const nlohmann::json &arg : args)
                    list.append(QString::fromStdString(arg.get<std::string>()));
            } else {
                list.append(QStringLiteral("<not a JSON array: %1>").arg(QString::fromUtf8(line)));
            }
            result.append(list);
        }
        return result;
    }
    // The runs other than the USB listings, which the engine makes all the
    // time on systems without hot-plug messages.
    QList<QStringList> commands() const
    {
        QList<QStringList> result = records();
        result.removeAll(QStringList{QStringLiteral("-l")});
        return result;
    }
    // How many USB listings ran.
    int listings() const { return int(records().count(QStringList{QStringLiteral("-l")})); }

    // How many runs had `first_argument` as their first argument.
    int runs_of(const QString &first_argument) const
    {
        int count = 0;
        for (const QStringList &args : records())
            count += args.value(0) == first_argument;
        return count;
    }

    // Forgets the runs so far; a rule's replies then start again at the first.
    void clear_records() const { QFile::remove(record_file()); }

    // Lets a tool that waits in a wait_for(name) step go on.
    void release(const QString &name) const
    {
        QFile file(file_beside_scenario(name));
        file.open(QIODevice::WriteOnly);
    }

    // Whether a touch(name) step has run.
    bool has_file(const QString &name) const { return QFileInfo::exists(file_beside_scenario(name)); }

    // What a report_descriptors(name) step wrote: descriptor number -> what it
    // names ("/dev/null", "pipe:[1234]", a path); empty while there is none.
    QMap<int, QString> descriptors(const QString &name) const
    {
        QMap<int, QString> result;
        QFile file(file_beside_scenario(name));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        const nlohmann::json listing = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        if (!listing.is_object())
            return result;
        for (const auto &[number, target] : listing.items())
            result.insert(std::stoi(number), QString::fromStdString(target.get<std::string>()));
        return result;
    }

    // How many copies of this fixture's tool are running now (Linux only;
    // -1 elsewhere).
    int running_tools() const
    {
#ifdef __linux__
        const QString tool = QFileInfo(tool_file()).canonicalFilePath();
        if (tool.isEmpty())
            return 0; // a test took the tool away; what /proc cannot name is no copy of it
        int count = 0;
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            bool is_pid = false;
            entry.toInt(&is_pid);
            if (is_pid && QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget() == tool)
                ++count;
        }
        return count;
#else
        return -1;
#endif
    }

private:
    // The steps' file names are relative to the scenario's folder.
    QString file_beside_scenario(const QString &name) const
    {
        return QFileInfo(scenario_file()).dir().filePath(name);
    }

    static nlohmann::json to_json(const QStringList &args)
    {
        nlohmann::json list = nlohmann::json::array();
        for (const QString &arg : args)
            list.push_back(arg.toStdString());
        return list;
    }

    void write_scenario()
    {
        nlohmann::json scenario = {{"rules", rules}};
        if (fallback)
            scenario["otherwise"] = *fallback;
        QSaveFile file(scenario_file());
        if (!file.open(QIODevice::WriteOnly)) {
            problem = QStringLiteral("cannot write ") + scenario_file();
            return;
        }
        file.write(QByteArray::fromStdString(scenario.dump(2)));
        if (!file.commit())
            problem = QStringLiteral("cannot write ") + scenario_file();
    }

    QTemporaryDir dir;
    QString problem;
    nlohmann::json rules = nlohmann::json::array();
    std::optional<nlohmann::json> fallback;
};
