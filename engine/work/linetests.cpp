/*
 * Splits a word list into lines and looks for each trimmed line in a text, stopping at the first
 * hit.
 */
#include "engine/work/linetests.h"
#include "core/text.h"
#include <QRegularExpression>

namespace {
QStringList lines_of(const QString &lines)
{
    // CR LF stands first in the pattern, so the pair counts as one break, not two with an empty
    // line between.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    return lines.split(breaks);
}
} // namespace

bool matchanyline(const QString &lines, const QString &text)
{
    if (lines.isEmpty())
        return true;
    for (const QString &line : lines_of(lines)) {
        const QString word = trim32(line);
        if (!word.isEmpty() && posci(word, text) > 0)
            return true;
    }
    return false;
}

bool findline(const QString &lines, const QString &text, QString &line)
{
    line.clear();
    for (const QString &l : lines_of(lines)) {
        const QString word = trim32(l);
        if (!word.isEmpty() && posci(word, text) > 0) {
            line = l;
            return true;
        }
    }
    return false;
}
