#include "engine/work/cleanup.h"
#include "core/article.h"
#include "core/cleanuptags.h"
#include "core/random.h"
#include "core/regex.h"
#include "core/tags.h"
#include "core/text.h"
#include <functional>

namespace {

const QString kNull = QStringLiteral("<%null%>");

// The article's data tags of a row, each put in as a mark while the row's own tags are read, and
// its value put in place of the mark after that.  The values come from the collected pages: one
// that reads like a tag ("<%var%>" as a title) or a back-reference ("$0") is matched and
// inserted as the text it is.  A mark is a noncharacter and the value's number; a row whose
// cells hold the noncharacter themselves has its values put in directly, as they are.
class DataMarks {
public:
    DataMarks(const TRDataFile *file, const QString &find, const QString &repl)
        : m_file(file), m_direct(find.contains(kMark) || repl.contains(kMark))
    {
    }
    // The data tags of the cell resolved to marks.
    void put(QString &cell)
    {
        if (!m_file || !cell.contains(QLatin1String("<[")))
            return;
        if (m_direct) {
            tag_datafields(*m_file, cell, QStringLiteral("zl"));
            return;
        }
        if (m_values.isEmpty()) {
            m_values = {m_file->listlink, m_file->link, m_file->listtitle, m_file->litpic};
            for (const QString &name : kParaNames) {
                m_values << section_get(name, m_file->listparas);
                m_marks.listparas += QStringLiteral("<@") + name + QStringLiteral("@>") + mark(m_values.size() - 1)
                                     + QStringLiteral("<@/") + name + QStringLiteral("@>");
            }
            m_marks.listlink = mark(0);
            m_marks.link = mark(1);
            m_marks.listtitle = mark(2);
            m_marks.litpic = mark(3);
        }
        tag_datafields(m_marks, cell, QStringLiteral("zl"));
    }
    // The marks of text replaced by their values, each value as form gives it.
    QString take(const QString &text, const std::function<QString(const QString &)> &form = {}) const
    {
        if (m_values.isEmpty() || !text.contains(kMark))
            return text;
        QString out;
        out.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype k = i + 1 < text.size() ? text.at(i + 1).unicode() - kMark.unicode() - 1 : -1;
            if (text.at(i) != kMark || k < 0 || k >= m_values.size()) {
                out.append(text.at(i));
                continue;
            }
            out.append(form ? form(m_values.at(k)) : m_values.at(k));
            ++i;
        }
        return out;
    }

private:
    static constexpr QChar kMark = QChar(u'\uFDD0');
    inline static const QStringList kParaNames = {QStringLiteral("附加信息1"), QStringLiteral("附加信息2"),
                                                  QStringLiteral("附加信息3")};
    static QString mark(qsizetype k) { return QString(kMark) + QChar(char16_t(kMark.unicode() + 1 + k)); }
    const TRDataFile *m_file;
    const bool m_direct;
    QStringList m_values;
    TTagData m_marks;
};

// A value matched as it is: literal, and without a "%" that a later look for tags could read.
QString literal_value(const QString &value) { return reg_literal(value).replace(QLatin1Char('%'), QLatin1String("\\%")); }

// A value put in a replacement as it is: every "$" written as the marker of a literal "$".
QString replacement_value(const QString &value)
{
    return QString(value).replace(QLatin1Char('$'), QLatin1String("#$#"));
}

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
    DataMarks marks(file, find, repl);
    marks.put(repl);

    if (v.isEmpty()) {
        tag_nullvar(find, marks.take(tag_random(repl)), v);
    } else if (find == kNull) {
        return;
    } else if (posci(QStringLiteral("<%eq!="), find) == 0) {
        QString pattern = tag_time(find, now);
        marks.put(pattern);
        pattern = reg_literal(pattern);
        pattern = replaceallci(pattern, QStringLiteral("<%crlf%>"), QStringLiteral("[\\f\\n\\r\\v]+"));
        pattern = replaceallci(pattern, QStringLiteral("<%blank%>"), QStringLiteral("[ |\\t|\u3000]+"));
        pattern = tag_random(tag_var(pattern));
        tag_itemdata(pattern, repl);
        pattern = reg_anchor(pattern);
        v = tag_apply(v, marks.take(pattern, literal_value), marks.take(repl, replacement_value));
    } else {
        v = tag_noteq(v, find, marks.take(tag_random(repl)));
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
