#include "libs/path.h"

#include <QDir>

#include <memory>
#include <stdexcept>

namespace {

bool is_separator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// Splits off a leading drive ("D:") or network share ("\\server\share").
std::pair<QString, QString> split_drive(const QString &path)
{
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])
        && (path.size() == 2 || !is_separator(path[2]))) {
        // \\server\share: the share ends at the separator after the second name.
        qsizetype index = 2;
        while (index < path.size() && !is_separator(path[index]))
            ++index;
        if (index >= path.size())
            return {path, QString()};
        qsizetype end = index + 1;
        while (end < path.size() && !is_separator(path[end]))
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

Normalised normalise(const QString &path, const QString &current_dir)
{
    auto [drive, rest] = split_drive(path);
    const bool rooted = !rest.isEmpty() && is_separator(rest[0]);
    QString absolute = path;
    if (drive.isEmpty() && rooted) {
        // "\folder" lies on the current directory's drive.
        absolute = split_drive(current_dir).first + path;
    } else if (!rooted) {
        absolute = current_dir + QLatin1Char('\\') + rest;
    }
    auto split = split_drive(absolute);
    Normalised result{split.first, {}};
    QString piece;
    const QString text = split.second + QLatin1Char('\\');
    for (const QChar c : text) {
        if (!is_separator(c)) {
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
    result.drive.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return result;
}

std::unique_ptr<ToolsPath> &instance()
{
    static std::unique_ptr<ToolsPath> path;
    return path;
}

} // namespace

ToolsPath::ToolsPath(const QString &program_path)
    : base_path(folder_part(QString(program_path).remove(QLatin1Char('"'))))
{
}

QString ToolsPath::folder_part(const QString &program_path)
{
    const auto [drive, rest] = split_drive(program_path);
    qsizetype last = rest.size() - 1;
    while (last >= 0 && !is_separator(rest[last]))
        --last;
    QString head = rest.left(last + 1);
    qsizetype end = head.size();
    while (end > 0 && is_separator(head[end - 1]))
        --end;
    // Separators that are the root itself stay.
    if (end > 0)
        head.truncate(end);
    return drive + head;
}

QString ToolsPath::join(const QString &base, const QString &relative)
{
    if (base.isEmpty())
        return relative;
    const bool bare_drive = base.size() == 2 && base[1] == QLatin1Char(':');
    if (is_separator(base.back()) || bare_drive)
        return base + relative;
    return base + QLatin1Char('\\') + relative;
}

QString ToolsPath::relative_to(const QString &target, const QString &current_dir, bool case_sensitive)
{
    const Qt::CaseSensitivity sensitivity = case_sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const Normalised to = normalise(target, current_dir);
    const Normalised from = normalise(current_dir, current_dir);
    if (QString::compare(to.drive, from.drive, sensitivity) != 0) {
        QString absolute = to.drive;
        if (!absolute.endsWith(QLatin1Char('\\')))
            absolute += QLatin1Char('\\');
        return absolute + to.parts.join(QLatin1Char('\\'));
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
    return result.join(QLatin1Char('\\'));
}

QString ToolsPath::cover_path(const QStringList &pieces) const
{
    return join(base_path, pieces.join(QLatin1Char('\\')));
}

QString ToolsPath::upgcmd() const
{
    const QString tool = cover_path({QStringLiteral("tools"), QStringLiteral("windows"), QStringLiteral("upgcmd.exe")});
#ifdef _WIN32
    constexpr bool case_sensitive = false;
#else
    constexpr bool case_sensitive = true;
#endif
    return relative_to(tool, QDir::currentPath(), case_sensitive);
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
