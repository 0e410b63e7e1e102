#pragma once

#include <QString>
#include <QStringList>

// Where the program's own files lie: everything is found under one base
// folder, the folder part of the program path that started the process.
// Paths are given in the Windows form, "\\" between the pieces that this class
// adds; platform/native_path.h turns them into native ones where a file is
// opened or a program started.
class ToolsPath
{
public:
    // `program_path` is the first element of the process's argument list.
    explicit ToolsPath(const QString &program_path);

    QString upgcmd() const;   // the upgrade tool, relative to the current directory
    QString log() const;      // the log folder
    QString configs() const;  // the settings folder
    QString icon() const;     // the window icon

    // The folder part of a program path by the Windows rules.
    static QString folder_part(const QString &program_path);
    // `relative` joined to `base` by the rules below.
    static QString join(const QString &base, const QString &relative);
    // `target` made relative to `current_dir`: both taken absolute and
    // normalised first. Folder names compare without regard to case only on
    // a case-blind file system; when no relative path exists (another drive or
    // share) the result is `target`'s absolute normalised path.
    static QString relative_to(const QString &target, const QString &current_dir, bool case_sensitive);

    const QString base_path;

private:
    QString cover_path(const QStringList &pieces) const;
};

// The single instance, made once at start-up (tests make their own for a
// temporary base folder) and kept until the process ends.
ToolsPath &prj_path();
void make_prj_path(const QString &program_path);
