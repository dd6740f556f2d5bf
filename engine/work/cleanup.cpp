#include "engine/work/cleanup.h"
#include "core/article.h"
#include "core/cleanuptags.h"
#include "core/random.h"
#include "core/regex.h"
#include "core/tags.h"
#include "core/text.h"

namespace {

const QString kNull = QStringLiteral("<%null%>");

// One row applied to the value v; file is null for the tests without an article.  settled
// tells that removing the tags left standing did not change v last time: a row that leaves
// v as it was then has nothing to remove either.
void apply_row(QString find, QString repl, QString &v, const TRDataFile *file, bool &settled)
{
    const QString before = v;
    find = replaceallci(find, kBr, kCrlf);
    repl = replaceallci(repl, kBr, kCrlf);
    if (find.isEmpty())
        find = kNull;
    const QDateTime now = clock_now();
    repl = tag_time(repl, now);
    if (file)
        tag_datafields(*file, repl, QStringLiteral("zl"));

    if (v.isEmpty()) {
        tag_nullvar(find, tag_random(repl), v);
    } else if (find == kNull) {
        return;
    } else if (posci(QStringLiteral("<%eq!="), find) == 0) {
        QString pattern = tag_time(find, now);
        if (file)
            tag_datafields(*file, pattern, QStringLiteral("zl"));
        pattern = reg_literal(pattern);
        pattern = replaceallci(pattern, QStringLiteral("<%crlf%>"), QStringLiteral("[\\f\\n\\r\\v]+"));
        pattern = replaceallci(pattern, QStringLiteral("<%blank%>"), QStringLiteral("[ |\\t|\u3000]+"));
        pattern = tag_random(tag_var(pattern));
        tag_itemdata(pattern, repl);
        pattern = reg_anchor(pattern);
        v = tag_apply(v, pattern, repl);
    } else {
        v = tag_noteq(v, find, tag_random(repl));
    }
    // Tags nothing evaluated are not meant for the reader, in a default value as anywhere.
    if (settled && v.isSharedWith(before))
        return;
    const QString unremoved = v;
    tag_leftovers_remove(v);
    settled = v.isSharedWith(unremoved);
}

void apply_group(const QString &groups, const QString &value, const QString &groupname, QString &result,
                 const TRDataFile *file)
{
    result = value;
    if (is_blank(groupname))
        return;
    QString body = section_get(trim32(groupname), groups);
    if (is_blank(body))
        return;
    body = trim32(body);
    body.replace(kCrlf, kBr);
    QString v = value;
    bool settled = false;
    for (const QString &part : splitlist(body, QStringLiteral("<%~%>"), true)) {
        const qsizetype eq = part.indexOf(QStringLiteral("<%=%>"));
        if (eq < 0)
            continue;
        apply_row(part.left(eq), part.mid(eq + 5), v, file, settled);
    }
    result = v;
}

} // namespace

void applyzl(const QString &groups, const QString &value, const QString &groupname, QString &result,
             const TRDataFile &file)
{
    apply_group(groups, value, groupname, result, &file);
}

void applyzl2(const QString &groups, const QString &value, const QString &groupname, QString &result)
{
    apply_group(groups, value, groupname, result, nullptr);
}
