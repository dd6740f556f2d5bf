#include "engine/work/cleanup.h"
#include "core/article.h"
#include "core/cleanuptags.h"
#include "core/random.h"
#include "core/regex.h"
#include "core/tags.h"
#include "core/text.h"
#include <optional>
#include <vector>

namespace {

const QString kNull = QStringLiteral("<%null%>");

// The article's list-stage values put into a row through marks.  A value comes from the
// collected page and must reach the result as it stands; put into the row text itself it
// would pass the row's later steps as rule text: a "$0" or "$&" of a title taken as the
// engine's back-reference to the match, its "<%r=..%>" drawn, its "<%itemdata1%>" taken as
// a back-reference, its "<%var%>" as a wildcard of the find.  A mark is one private-use
// character that the row, the value and the article's values do not hold; the marks are
// given their values after the row (in the find, as literal text before it is matched).
class DataMarks {
public:
    DataMarks(const TRDataFile &file, const QString &find, const QString &repl, const QString &value)
    {
        const QStringList names = {QStringLiteral("列表网址"), QStringLiteral("文章网址"), QStringLiteral("标题"),
                                   QStringLiteral("缩略图"), QStringLiteral("附加信息1"),
                                   QStringLiteral("附加信息2"), QStringLiteral("附加信息3")};
        m_values = {file.listlink, file.link, file.listtitle, file.litpic};
        for (int i = 4; i < names.size(); ++i)
            m_values << section_get(names[i], file.listparas);
        std::vector<bool> used(kLast - kFirst + 1, false);
        for (const QString *t : {&find, &repl, &value})
            note(*t, used);
        for (const QString &v : std::as_const(m_values))
            note(v, used);
        for (char16_t c = kFirst; c <= kLast && m_marks.size() < m_values.size(); ++c)
            if (!used[c - kFirst])
                m_marks << QChar(c);
        if (m_marks.size() < m_values.size()) // every candidate taken: no marks
            return;
        m_data = {m_marks[0], m_marks[1], m_marks[2], m_marks[3], QString(), {}};
        for (int i = 4; i < names.size(); ++i)
            m_data.listparas += QStringLiteral("<@") + names[i] + QStringLiteral("@>") + m_marks[i] +
                                QStringLiteral("<@/") + names[i] + QStringLiteral("@>");
    }
    bool usable() const { return !m_data.listlink.isEmpty(); }
    // The text's data tags put in as marks.
    void mark(QString &text) const { tag_datafields(m_data, text, QStringLiteral("zl")); }
    // The marks of a find made into patterns that match their values literally; "%" is
    // escaped too, so that a value never forms a tag that the matching looks for.
    QString pattern(const QString &find) const
    {
        return given(find, [](const QString &v) { return reg_literal(v).replace(QLatin1Char('%'), QLatin1String("\\%")); });
    }
    // The marks of a result given their values.
    QString text(const QString &result) const
    {
        return given(result, [](const QString &v) { return v; });
    }

private:
    static constexpr char16_t kFirst = 0xE000, kLast = 0xF8FF;
    static void note(const QString &text, std::vector<bool> &used)
    {
        for (const QChar c : text)
            if (c.unicode() >= kFirst && c.unicode() <= kLast)
                used[c.unicode() - kFirst] = true;
    }
    template <typename Form>
    QString given(const QString &text, const Form &form) const
    {
        QString out;
        qsizetype from = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const qsizetype k = m_marks.indexOf(text.at(i));
            if (k < 0)
                continue;
            out.append(QStringView(text).mid(from, i - from));
            out.append(form(m_values[k]));
            from = i + 1;
        }
        if (from == 0)
            return text;
        out.append(QStringView(text).mid(from));
        return out;
    }
    QStringList m_values;
    QList<QChar> m_marks;
    TTagData m_data;
};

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
    // The article's values go in as marks (see DataMarks); should no mark be free, directly.
    std::optional<DataMarks> marks;
    if (file && (repl.contains(QLatin1String("<[")) || find.contains(QLatin1String("<["))))
        if (marks.emplace(*file, find, repl, v); !marks->usable())
            marks.reset();
    auto datatags = [&](QString &text) {
        if (marks)
            marks->mark(text);
        else if (file)
            tag_datafields(*file, text, QStringLiteral("zl"));
    };
    datatags(repl);

    if (v.isEmpty()) {
        tag_nullvar(find, tag_random(repl), v);
    } else if (find == kNull) {
        return;
    } else if (posci(QStringLiteral("<%eq!="), find) == 0) {
        QString pattern = tag_time(find, now);
        datatags(pattern);
        pattern = reg_literal(pattern);
        pattern = replaceallci(pattern, QStringLiteral("<%crlf%>"), QStringLiteral("[\\f\\n\\r\\v]+"));
        pattern = replaceallci(pattern, QStringLiteral("<%blank%>"), QStringLiteral("[ |\\t|\u3000]+"));
        pattern = tag_random(tag_var(pattern));
        tag_itemdata(pattern, repl);
        pattern = reg_anchor(pattern);
        if (marks)
            pattern = marks->pattern(pattern);
        v = tag_apply(v, pattern, repl);
    } else {
        v = tag_noteq(v, find, tag_random(repl));
    }
    if (marks)
        v = marks->text(v);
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
