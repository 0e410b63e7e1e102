#include "libs/path.h"

#include <QDir>

#include <memory>
#include <stdexcept>

namespace {

bool is_separator(QChar c, PathRules rules)
{
    return c == QLatin1Char('/') || (rules == PathRules::windows && c == QLatin1Char('\\'));
}

QChar separator(PathRules rules)
{
    return rules == PathRules::windows ? QLatin1Char('\\') : QLatin1Char('/');
}

// Splits off a leading drive ("D:") or network share ("\\server\share");
// only Windows has them.
std::pair<QString, QString> split_drive(const QString &path, PathRules rules)
{
    if (rules != PathRules::windows)
        return {QString(), path};
    if (path.size() >= 2 && is_separator(path[0], rules) && is_separator(path[1], rules)
        && (path.size() == 2 || !is_separator(path[2], rules))) {
        // \\server\share: the share ends at the separator after the second name.
        qsizetype index = 2;
        while (index < path.size() && !is_separator(path[index], rules))
            ++index;
        if (index >= path.size())
            return {path, QString()};
        qsizetype end = index + 1;
        while (end < path.size() && !is_separator(path[end], rules))
            ++end;
        if (end == index + 1)
            return {QString(), path}; // "\\server\" without a share is no share
        return {path.left(end), path.mid(end)};
    }
    if (path.size() >= 2 && path[1] == QLatin1Char(':'))
        return {path.left(2), path.mid(2)};
    return {QString(), path};
}

struct Normalised
{
    QString drive;
    QStringList parts;
};

// `path` taken from `current_dir` when it is relative (and `current_dir` is
// given), then split into its folder names with ".", ".." and empty names
// resolved.
Normalised normalise(const QString &path, const QString &current_dir, PathRules rules)
{
    const QChar sep = separator(rules);
    auto [drive, rest] = split_drive(path, rules);
    const bool rooted = !rest.isEmpty() && is_separator(rest[0], rules);
    QString absolute = path;
    if (drive.isEmpty() && rooted) {
        // "\folder" lies on the current directory's drive.
        absolute = split_drive(current_dir, rules).first + path;
    } else if (!rooted && !current_dir.isEmpty()) {
        absolute = current_dir + sep + rest;
    }
    auto split = split_drive(absolute, rules);
    Normalised result{split.first, {}};
    QString piece;
    const QString text = split.second + sep;
    for (const QChar c : text) {
        if (!is_separator(c, rules)) {
            piece.append(c);
            continue;
        }
        if (piece == QLatin1String("..")) {
            if (!result.parts.isEmpty())
                result.parts.removeLast();
        } else if (!piece.isEmpty() && piece != QLatin1String(".")) {
            result.parts.append(piece);
        }
        piece.clear();
    }
    result.drive.replace(QLatin1Char('/'), sep);
    return result;
}

std::unique_ptr<ToolsPath> &instance()
{
    static std::unique_ptr<ToolsPath> path;
    return path;
}

} // namespace

ToolsPath::ToolsPath(const QString &program_path, PathRules rules)
    : base_path(folder_part(QString(program_path).remove(QLatin1Char('"')), rules)), rules(rules)
{
}

QString ToolsPath::folder_part(const QString &program_path, PathRules rules)
{
    const auto [drive, rest] = split_drive(program_path, rules);
    qsizetype last = rest.size() - 1;
    while (last >= 0 && !is_separator(rest[last], rules))
        --last;
    QString head = rest.left(last + 1);
    qsizetype end = head.size();
    while (end > 0 && is_separator(head[end - 1], rules))
        --end;
    // Separators that are the root itself stay.
    if (end > 0)
        head.truncate(end);
    return drive + head;
}

QString ToolsPath::join(const QString &base, const QString &relative, PathRules rules)
{
    if (base.isEmpty())
        return relative;
    const bool bare_drive = rules == PathRules::windows && base.size() == 2 && base[1] == QLatin1Char(':');
    if (is_separator(base.back(), rules) || bare_drive)
        return base + relative;
    return base + separator(rules) + relative;
}

QString ToolsPath::relative_to(const QString &target, const QString &current_dir, bool case_sensitive,
                               PathRules rules)
{
    const QChar sep = separator(rules);
    const Qt::CaseSensitivity sensitivity = case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const Normalised to = normalise(target, current_dir, rules);
    const Normalised from = normalise(current_dir, QString(), rules);
    if (QString::compare(to.drive, from.drive, sensitivity) != 0) {
        QString absolute = to.drive;
        if (!absolute.endsWith(sep))
            absolute += sep;
        return absolute + to.parts.join(sep);
    }
    qsizetype common = 0;
    while (common < to.parts.size() && common < from.parts.size()
           && QString::compare(to.parts[common], from.parts[common], sensitivity) == 0)
        ++common;
    QStringList result;
    for (qsizetype i = common; i < from.parts.size(); ++i)
        result.append(QStringLiteral(".."));
    for (qsizetype i = common; i < to.parts.size(); ++i)
        result.append(to.parts[i]);
    if (result.isEmpty())
        return QStringLiteral(".");
    return result.join(sep);
}

QString ToolsPath::cover_path(const QStringList &pieces) const
{
    return join(base_path, pieces.join(separator(rules)), rules);
}

QString ToolsPath::upgcmd() const
{
    const QString tool = cover_path({QStringLiteral("tools"), QStringLiteral("windows"), QStringLiteral("upgcmd.exe")});
    // Windows file systems are blind to case; elsewhere Board and board are
    // two folders.
    return relative_to(tool, QDir::currentPath(), rules != PathRules::windows, rules);
}

QString ToolsPath::log() const
{
    return cover_path({QStringLiteral("logs")});
}

QString ToolsPath::configs() const
{
    return cover_path({QStringLiteral("configs")});
}

QString ToolsPath::icon() const
{
    return cover_path({QStringLiteral("ui"), QStringLiteral("icon.ico")});
}

ToolsPath &prj_path()
{
    auto &path = instance();
    if (!path)
        throw std::logic_error("prj_path used before the start-up made it");
    return *path;
}

void make_prj_path(const QString &program_path)
{
    instance() = std::make_unique<ToolsPath>(program_path);
}
