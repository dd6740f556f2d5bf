/*
 * Pattern-based reading of section blocks: split parts a list into single blocks and has get take
 * the value out of each named one.
 */
#include "core/sectionblocks.h"
#include "core/regex.h"
#include "core/text.h"

namespace sectionblocks {

QString get(const QString &name, const QString &text)
{
    const QString lit = reg_literal(name);
    return reg_first(QStringLiteral("<@") + lit + QStringLiteral("@>([\\s\\S]*?)<@/") + lit + QStringLiteral("@>"),
                     text, false);
}

void split(const QString &text, QStringList &names, QStringList &values)
{
    names.clear();
    values.clear();
    if (!text.contains(QLatin1String("<@")))
        return;
    // Marks the seams, dropping line breaks there: "<@/a@>", a line break and "<@b@>" become
    // "<@/a@><%~%><@b@>".
    const QString joined = reg_replace(text, QStringLiteral("<@/([\\s\\S]*?)@>[\\n\\r]*?<@"),
                                       QStringLiteral("<@/$1@><%~%><@"), true);
    for (const QString &piece : joined.split(QStringLiteral("<%~%>"), Qt::SkipEmptyParts)) {
        const QString name = trim32(reg_first(QStringLiteral("<@([\\s\\S]*?)@>"), piece, false));
        if (name.isEmpty())
            continue;
        names << name;
        // A block without its closing tag adds an empty value, keeping both lists equally long.
        values << get(name, piece);
    }
}

} // namespace sectionblocks
