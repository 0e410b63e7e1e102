#pragma once

#include <QString>
#include <QStringList>

// How a path is read and written. On Windows both the backslash and "/"
// separate folder names, a path may begin with a drive (D:) or a network
// share (\\server\share), and the pieces that the program adds are joined
// with a backslash. Elsewhere only "/" separates: a backslash, like a colon,
// is an ordinary character of a name, and the pieces are joined with "/".
enum class PathRules
{
    windows,
    posix,
};

#ifdef _WIN32
inline constexpr PathRules native_path_rules = PathRules::windows;
#else
inline constexpr PathRules native_path_rules = PathRules::posix;
#endif

// Where the program's own files lie: everything is found under one base
// folder, the folder part of the program path that started the process.
// The paths are written by the rules of the platform (or of the rules given,
// which lets either platform's results be checked anywhere), so they can be
// handed to the file system as they are.
class ToolsPath
{
public:
    // `program_path` is the first element of the process's argument list.
    explicit ToolsPath(const QString &program_path, PathRules rules = native_path_rules);

    QString upgcmd() const;   // the upgrade tool, relative to the current directory
    QString log() const;      // the log folder
    QString configs() const;  // the settings folder
    QString icon() const;     // the window icon

    // The folder part of a program path.
    static QString folder_part(const QString &program_path, PathRules rules = native_path_rules);
    // `relative` joined to `base`: directly after a base that ends with a
    // separator (or, on Windows, is a bare drive), else with a separator
    // between.
    static QString join(const QString &base, const QString &relative, PathRules rules = native_path_rules);
    // `target` made relative to `current_dir`: `target` taken from
    // `current_dir` when relative, then both normalised. Folder names compare
    // without regard to case only on a case-blind file system; when no
    // relative path exists (another drive or share) the result is `target`'s
    // absolute normalised path.
    static QString relative_to(const QString &target, const QString &current_dir, bool case_sensitive,
                               PathRules rules = native_path_rules);

    const QString base_path;

private:
    QString cover_path(const QStringList &pieces) const;

    PathRules rules;
};

// The single instance, made once at start-up (tests make their own for a
// temporary base folder) and kept until the process ends.
ToolsPath &prj_path();
void make_prj_path(const QString &program_path);
