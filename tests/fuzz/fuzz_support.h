#pragma once

// What the fuzz targets share: the bytes of a fuzz input turned into text the
// way the program turns the tool's output into text, and a second opinion on
// the hand-written scanners from the regular expressions they stand in for.

#include "bad_inputs.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace fuzz {

// A collected run's output (listing, serial-port report, image report).
inline QString collected_text(const std::uint8_t *data, std::size_t size)
{
    return bad_inputs::collected_text(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
}

// Stops the run so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const char *what, const QString &text, const QString &detail = QString())
{
    std::fprintf(stderr, "fuzz check failed: %s\ninput (%lld characters): %s\n%s\n", what,
                 static_cast<long long>(text.size()), qPrintable(text.left(2000).toUtf8().toPercentEncoding(" :-.")),
                 qPrintable(detail));
    std::abort();
}

inline void check(bool holds, const char *what, const QString &text, const QString &detail = QString())
{
    if (!holds)
        fail(what, text, detail);
}

// The scanners are compared with the patterns only on short ASCII text: there
// white space, digits and word characters mean the same to both, and a
// backtracking matcher is still quick. On other text the targets look for
// crashes, undefined behaviour and broken promises of the results alone.
inline bool comparable(QStringView text, qsizetype longest)
{
    if (text.size() > longest)
        return false;
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

inline qsizetype offset_in(QStringView text, QStringView part)
{
    return part.data() - text.data();
}

inline QString span(QStringView text, QStringView part)
{
    return QStringLiteral("%1+%2").arg(offset_in(text, part)).arg(part.size());
}

// The groups of every match of `pattern` in `text`, left to right, as
// "start+length" spans joined by blanks, one element per match. No value when
// the matcher gave up (its backtracking limit): its answer is then no answer.
// Every pattern compared here matches at least one character, so the next
// search starts where the last match ended.
inline std::optional<QStringList> pattern_spans(const QRegularExpression &pattern, const QString &text)
{
    QStringList spans;
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch match = pattern.match(text, from);
        if (!match.isValid())
            return std::nullopt;
        if (!match.hasMatch())
            return spans;
        QStringList groups;
        for (int group = 1; group <= pattern.captureCount(); ++group)
            groups << QStringLiteral("%1+%2").arg(match.capturedStart(group)).arg(match.capturedLength(group));
        spans << groups.join(u' ');
        from = match.capturedEnd(0);
    }
}

} // namespace fuzz
