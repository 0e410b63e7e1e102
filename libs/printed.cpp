#include "libs/printed.h"

namespace {

bool printable(char32_t code)
{
    if (code == U' ')
        return true;
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

void append_escape(QString &out, char32_t code)
{
    if (code <= 0xff)
        out += QStringLiteral("\\x%1").arg(uint(code), 2, 16, QLatin1Char('0'));
    else if (code <= 0xffff)
        out += QStringLiteral("\\u%1").arg(uint(code), 4, 16, QLatin1Char('0'));
    else
        out += QStringLiteral("\\U%1").arg(uint(code), 8, 16, QLatin1Char('0'));
}

} // namespace

QString printed(const QString &text)
{
    const QChar quote = text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('"'))
                            ? QLatin1Char('"')
                            : QLatin1Char('\'');
    QString out;
    out.reserve(text.size() + 2);
    out += quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        char32_t code = unit.unicode();
        // A surrogate pair is one character; a lone half is a character of
        // its own and gets escaped as such.
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(unit, text[i + 1]);
            ++i;
        }
        if (code == U'\\' || code == quote.unicode()) {
            out += QLatin1Char('\\');
            out += QChar(char16_t(code));
        } else if (code == U'\t') {
            out += QLatin1String("\\t");
        } else if (code == U'\n') {
            out += QLatin1String("\\n");
        } else if (code == U'\r') {
            out += QLatin1String("\\r");
        } else if (!printable(code)) {
            append_escape(out, code);
        } else {
            out += QChar::fromUcs4(code);
        }
    }
    out += quote;
    return out;
}
