#include "core/cleanuptags.h"
#include "core/regex.h"
#include "core/text.h"

bool keyword_any(const QString &text, const QString &keywords)
{
    for (const QString &k : splitlist(keywords, QStringLiteral(" "), true)) {
        const QString word = replaceallci(k, QStringLiteral("<%space%>"), QStringLiteral(" "));
        if (posci(word, text) > 0)
            return true;
    }
    return false;
}

QString tag_var(const QString &text)
{
    return replaceallci(text, QStringLiteral("<%var%>"), QStringLiteral("[\\s\\S]*?"));
}

void content_pattern(QString &text)
{
    text = replaceallci(tag_var(reg_literal(text)), QStringLiteral("<%content%>"), QStringLiteral("([\\s\\S]*?)"));
}
