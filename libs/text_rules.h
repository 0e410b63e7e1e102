#pragma once

// The character classes, and a small scanning aid, that the report parsers
// share. The tool's reports are read with one notion of white space
// everywhere: what trimming removes is also what a blank between a name and
// its colon may be. QChar::isSpace is exactly Unicode's White_Space set
// (blank, tab, line feed, carriage return, form feed, vertical tab, NEL,
// no-break space and the other separators), so QString::trimmed() and
// QStringView::trimmed() trim by the same rule.

#include <QChar>
#include <QStringView>

namespace text_rules {

inline bool is_space(QChar c)
{
    return c.isSpace();
}

// The code point that begins at `index` and the number of UTF-16 units it
// takes. A lone surrogate stands for itself, so a scanner never stops inside
// a character and never skips text.
inline char32_t code_point_at(QStringView text, qsizetype index, qsizetype &units)
{
    const QChar first = text[index];
    if (first.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
        units = 2;
        return QChar::surrogateToUcs4(first, text[index + 1]);
    }
    units = 1;
    return first.unicode();
}

// A word character: a letter or digit of any script, or the underscore.
inline bool is_word(char32_t code_point)
{
    return code_point == U'_' || QChar::isLetterOrNumber(code_point);
}

// The value of a decimal digit of any script, or -1 for any other character.
inline int decimal_digit(char32_t code_point)
{
    if (QChar::category(code_point) != QChar::Number_DecimalDigit)
        return -1;
    return QChar::digitValue(code_point);
}

// The first position at or after a given one where a condition holds (the
// length of the text when none does). It remembers its last answer, so the
// many nearby questions a scan asks cost, all together, one pass over the
// text instead of one pass per question.
template <typename Condition>
class NextWhere
{
public:
    NextWhere(QStringView text, Condition condition) : text(text), condition(condition) {}

    qsizetype operator()(qsizetype from)
    {
        if (from >= low && from <= hit)
            return hit;
        if (from < low) {
            // Only the stretch before the known one needs a look.
            for (qsizetype i = from; i < low; ++i) {
                if (condition(text[i])) {
                    low = from;
                    hit = i;
                    return hit;
                }
            }
            low = from;
            return hit;
        }
        qsizetype i = from;
        while (i < text.size() && !condition(text[i]))
            ++i;
        low = from;
        hit = i;
        return hit;
    }

private:
    QStringView text;
    Condition condition;
    qsizetype low = 0; // no position in [low, hit) meets the condition
    qsizetype hit = -1;
};

template <typename Condition>
NextWhere<Condition> next_where(QStringView text, Condition condition)
{
    return NextWhere<Condition>(text, condition);
}

} // namespace text_rules
