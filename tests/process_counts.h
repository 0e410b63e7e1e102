#pragma once

// What this process holds of the system, read from /proc (Linux only: -1
// elsewhere): open file handles, threads, child processes (those that ended
// but were not waited for included) and resident memory. The engine tests and
// the load benchmarks compare them before and after many operations.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#ifdef __linux__
#include <unistd.h>
#endif

struct ProcessCounts
{
    int file_handles = -1;
    int threads = -1;
    int children = -1;

    friend bool operator==(const ProcessCounts &, const ProcessCounts &) = default;

    // Each count no higher than the other's.
    bool within(const ProcessCounts &limit) const
    {
        return file_handles <= limit.file_handles && threads <= limit.threads && children <= limit.children;
    }

    QString text() const
    {
        return QStringLiteral("%1 file handles, %2 threads, %3 child processes")
            .arg(file_handles).arg(threads).arg(children);
    }
};

namespace process_counts {

inline int entries_of(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return -1;
    return int(dir.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot).size());
}

// The parent of process `pid`, from the field after the name in its stat
// line (the name is in parentheses and may hold blanks and parentheses).
inline long parent_of(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const qsizetype name_end = line.lastIndexOf(')');
    if (name_end < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(name_end + 2).split(' ');
    return fields.size() > 1 ? fields[1].toLong() : -1;
}

inline int children()
{
#ifdef __linux__
    const long self = long(::getpid());
    int count = 0;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool is_pid = false;
        entry.toLong(&is_pid);
        if (is_pid && parent_of(entry) == self)
            ++count;
    }
    return count;
#else
    return -1;
#endif
}

inline ProcessCounts now()
{
    ProcessCounts counts;
#ifdef __linux__
    // Listing the folder opens one handle of its own, which is not counted.
    const int handles = entries_of(QStringLiteral("/proc/self/fd"));
    counts.file_handles = handles < 0 ? -1 : handles - 1;
    counts.threads = entries_of(QStringLiteral("/proc/self/task"));
    counts.children = children();
#endif
    return counts;
}

// Resident memory in kilobytes (VmRSS), or -1.
inline long resident_kb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

} // namespace process_counts
