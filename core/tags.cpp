/*
 * Reads and rewrites marked-up text: named blocks between "<@name@>" and "<@/name@>", data tags
 * "<[name]>", time tags "<[time=...]>" and the "<%...%>" tags of templates. The data tag functions
 * first collect name and value pairs, working out a value only where it is needed, and then hand
 * them to one shared replacing pass. Time tags take their own path, each format going through
 * time_format with the moment the caller gives, so all tags of one call show the same time. The
 * checker changes nothing and describes the first problem it meets by a position counted from 1
 * and a length. No state is kept between calls, so the functions can be called in any order.
 */
#include "core/tags.h"
#include "core/regex.h"
#include "core/text.h"
#include <QTimeZone>

// --- Sections ------------------------------------------------------------------------

QString section_get(const QString &name, const QString &text)
{
    // The name is escaped because it goes into a pattern, where a dot or bracket in it would
    // otherwise match other text. The value ends at the first closing marker of that name, so of
    // two blocks with the same name the first one is read.
    const QString n = reg_literal(name);
    return reg_first(QStringLiteral("<@") + n + QStringLiteral("@>([\\s\\S]*?)<@/") + n + QStringLiteral("@>"), text,
                     false);
}

// Takes whatever stands between the first "<@" and the next "@>", untrimmed. A text that starts
// with a closing marker therefore gives a name with its slash, "/a" for "<@/a@>".
QString section_name(const QString &text)
{
    return reg_first(QStringLiteral("<@([\\s\\S]*?)@>"), text, false);
}

// Fills two lists that run in parallel, names[i] belonging to values[i]. Both are emptied first,
// so a text without blocks leaves nothing of an earlier call in them.
void sections_split(const QString &text, QStringList &names, QStringList &values)
{
    names.clear();
    values.clear();
    if (!text.contains(QLatin1String("<@")))
        return;
    // The blocks part where a closing marker is followed by line breaks only and the next
    // "<@".  The list is cut at those places themselves, not at a mark written there: a value
    // may hold any text, that mark included.
    QStringList pieces;
    qsizetype from = 0;
    const RegSubject subject(text);
    const QRegularExpression parting = reg_compile(QStringLiteral("<@/([\\s\\S]*?)@>[\\n\\r]*?<@"), true);
    const bool read = reg_foreach(parting, subject, true, [&](const QRegularExpressionMatch &m) {
        // The match runs from the closing marker through the "<@" of the next block, and both ends
        // are moved by the two characters of a marker. In "<@a@>1<@/a@>\r\n<@b@>2<@/b@>" group 1
        // ends at 10 and the match at 16, so the first piece is 0 to 12 and the next one starts at
        // 14, the line break belonging to neither.
        const qsizetype breaks = m.capturedEnd(1) + 2, next = m.capturedEnd(0) - 2;
        if (breaks > from)
            pieces << text.mid(from, breaks - from);
        from = next;
        return true;
    });
    // Pieces gathered before the failure are dropped, or the text would be half split. As one
    // piece the list yields at most its first named block.
    if (!read) { // the engine gave up: the list as one piece
        pieces.clear();
        from = 0;
    }
    if (from < text.size())
        pieces << text.mid(from);
    // Each value is looked up in its own piece and not in the whole text, so blocks that share a
    // name keep their separate values. A piece without a name adds to neither list.
    for (const QString &piece : std::as_const(pieces)) {
        const QString name = trim32(section_name(piece));
        if (name.isEmpty())
            continue;
        names << name;
        values << section_get(name, piece);
    }
}

// Removes every complete block of the name, in any case. The markers are searched as plain text,
// so the name needs no escaping here.
QString section_remove(const QString &name, const QString &text)
{
    const QString open = QStringLiteral("<@") + name + QStringLiteral("@>");
    const QString close = QStringLiteral("<@/") + name + QStringLiteral("@>");
    QString r = text;
    qsizetype from = 0;
    while (true) {
        const qsizetype a = r.indexOf(open, from, Qt::CaseInsensitive);
        if (a < 0)
            break;
        const qsizetype b = r.indexOf(close, a + open.size(), Qt::CaseInsensitive);
        // An opening marker without its closing one ends the work and stays in the text, since
        // there is no telling how far its block reaches.
        if (b < 0)
            break;
        r.remove(a, b + close.size() - a);
        // The rest of the text has moved up to the place of the removed block, so the search goes
        // on from there and finds a block that followed directly.
        from = a;
    }
    return r;
}

// The new block goes to the end, whatever place the old one had, and is added even when there was
// no old one. On an otherwise empty text the result starts with the line break.
QString section_replace(const QString &text, const QString &oldname, const QString &newname,
                        const QString &value)
{
    QString r = section_remove(oldname, trim32(text));
    // On a rename, a block already using the new name has to go as well: section_get reads the
    // first one and would return the old value instead of the one appended here.
    if (newname.compare(oldname, Qt::CaseInsensitive) != 0)
        r = section_remove(newname, r);
    return trim32(r) + QStringLiteral("\r\n<@") + newname + QStringLiteral("@>") + value + QStringLiteral("<@/") +
           newname + QStringLiteral("@>");
}

// --- Data tags -----------------------------------------------------------------------

namespace {
QString datatag(const QString &name) { return QStringLiteral("<[") + name + QStringLiteral("]>"); }

// The text with every data tag of the names replaced (any case) by the value of the first
// name, in their order, that it spells.  One pass over the text as given: the values come
// from the collected page, and one that reads like a tag is put in as it stands, never read
// again as the tag of a later name.
QString datatags_replace(const QString &text, const QList<QPair<QString, QString>> &values)
{
    if (values.isEmpty())
        return text;
    const QString lt = lowered_simple(text); // same length as the text
    QStringList tags;
    for (const auto &v : values)
        tags << lowered_simple(datatag(v.first));
    QString r;
    qsizetype from = 0;
    for (qsizetype at = lt.indexOf(QLatin1String("<[")); at >= 0;) {
        qsizetype hit = -1;
        for (qsizetype i = 0; i < tags.size() && hit < 0; ++i)
            if (QStringView(lt).mid(at).startsWith(tags[i]))
                hit = i;
        if (hit < 0) {
            // An unknown tag stays as it is. Moving on by one character only still finds a known
            // tag that begins inside it, as in "<[x<[name]>".
            at = lt.indexOf(QLatin1String("<["), at + 1);
            continue;
        }
        r.append(QStringView(text).mid(from, at - from));
        r.append(values[hit].second);
        from = at + tags[hit].size();
        at = lt.indexOf(QLatin1String("<["), from);
    }
    // Every replacement moves from past at least the four characters of the brackets, so zero
    // means that nothing was replaced.
    if (from == 0)
        return text;
    r.append(QStringView(text).mid(from));
    return r;
}
} // namespace

// Mode "zl" fills in the fields of the list entry, mode "para" the article's items with their
// values as stored, separators included. With another mode the text stays unchanged.
void tag_datafields(const TTagData &article, QString &text, const QString &mode)
{
    if (!text.contains(QLatin1String("<[")))
        return;
    if (mode == QLatin1String("zl")) {
        QList<QPair<QString, QString>> values = {{QStringLiteral("列表网址"), article.listlink},
                                                 {QStringLiteral("文章网址"), article.link},
                                                 {QStringLiteral("标题"), article.listtitle},
                                                 {QStringLiteral("缩略图"), article.litpic}};
        for (int i = 1; i <= 3; ++i) {
            const QString name = QStringLiteral("附加信息") + QString::number(i);
            // The extra fields are cut out of listparas by a pattern search, which is done only
            // for those the text really uses.
            if (posci(datatag(name), text) > 0)
                values.append({name, section_get(name, article.listparas)});
        }
        text = datatags_replace(text, values);
    } else if (mode == QLatin1String("para")) {
        text = datatags_replace(text, article.items);
    }
}

// An item may hold several versions, each of several pages. The last version counts, and
// pageindex, from 0, picks the page: with pages A and B, index 1 gives B and index 2 an empty
// value. A value without page separators is the same for every index.
QString tag_dataitems(const TTagData &article, const QString &text, int pageindex)
{
    QList<QPair<QString, QString>> values;
    for (const auto &item : article.items) {
        const QString tag = datatag(item.first);
        if (posci(tag, text) == 0)
            continue;
        const QStringList versions = splitlist(item.second, kVersionSep, false);
        const QString current = versions.isEmpty() ? QString() : versions.last();
        QString value = current;
        if (current.contains(kPageSep)) {
            const QStringList pages = splitlist(current, kPageSep, false);
            value = (pageindex >= 0 && pageindex < pages.size()) ? pages[pageindex] : QString();
        }
        values.append({item.first, value});
    }
    return datatags_replace(text, values);
}

// Only the separators go: the text of all pages and versions stays, joined without a gap.
QString sep_strip(const QString &text)
{
    return replaceall(replaceall(text, kPageSep, QString()), kVersionSep, QString());
}

// --- Time tags -------------------------------------------------------------------------

namespace {

const char16_t *const cn_digits[10] = {u"零", u"一", u"二", u"三", u"四", u"五", u"六", u"七", u"八", u"九"};

// The unit one is not spoken before ten: 12 gives 十二, 25 gives 二十五 and 20 gives 二十. Numbers
// outside the range give 零.
QString cn_number(int n) // 0 .. 59, as tens and units
{
    if (n <= 0 || n > 59)
        return QString::fromUtf16(cn_digits[0]);
    const int tens = n / 10, units = n % 10;
    QString r;
    if (tens > 1)
        r += QString::fromUtf16(cn_digits[tens]);
    if (tens > 0)
        r += QString::fromUtf16(u"十");
    if (units > 0)
        r += QString::fromUtf16(cn_digits[units]);
    return r;
}

QString cn_year_digits(const QString &year)
{
    QString r;
    for (QChar c : year)
        r += (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? QString::fromUtf16(cn_digits[c.unicode() - u'0'])
                                                              : QString(c);
    return r;
}

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

} // namespace

QString time_format(const QString &format, const QDateTime &when)
{
    if (format.isEmpty())
        return QString();
    const QDate d = when.date();
    const QTime t = when.time();
    const QString year = QString::number(d.year());
    static const char16_t *const cn_week[7] = {u"星期日", u"星期一", u"星期二", u"星期三",
                                               u"星期四", u"星期五", u"星期六"};
    static const char *const en_week[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Qt counts Monday as 1 to Sunday as 7, and gives 0 for an invalid date, so the remainder
    // always lies within the name tables.
    const int wd = d.dayOfWeek() % 7; // Sunday 0
    const QString yeardigits = cn_year_digits(year);

    // The placeholders are replaced one after another in the same string, so the order matters.
    // Longer ones come before their shorter forms, or "yyyy" would be eaten by "y". Values put in
    // early are scanned again by later steps, which is harmless for digits and Chinese characters.
    // For 5 March 2024, "yyyy-mm-d" becomes "2024-03-5".
    QString r = format;
    auto put = [&r](const char *placeholder, const QString &value) {
        if (r.contains(QLatin1String(placeholder)))
            r.replace(QLatin1String(placeholder), value, Qt::CaseSensitive);
    };
    // Seconds since 1970 of the local date and time taken as they stand, without a zone shift.
    put("u", QString::number(QDateTime(d, t, QTimeZone::utc()).toSecsSinceEpoch()));
    put("yyyy", year);
    put("yy", two(d.year() % 100));
    put("y", year);
    put("mm", two(d.month()));
    put("m", QString::number(d.month()));
    put("dd", two(d.day()));
    put("d", QString::number(d.day()));
    put("hh", two(t.hour()));
    put("h", QString::number(t.hour()));
    put("ii", two(t.minute()));
    put("i", QString::number(t.minute()));
    put("ss", two(t.second()));
    put("s", QString::number(t.second()));
    put("YYYY", yeardigits);
    put("YY", yeardigits.left(2));
    put("Y", yeardigits);
    put("M", cn_number(d.month()));
    put("D", cn_number(d.day()));
    put("H", cn_number(t.hour()));
    put("I", cn_number(t.minute()));
    put("S", cn_number(t.second()));
    put("W", QString::fromUtf16(cn_week[wd]));
    // This has to stay last: the English names hold letters such as "u", "d", "y" and "s", which
    // the steps above would take for placeholders.
    put("w", QLatin1String(en_week[wd]));
    return r;
}

QString tag_time(const QString &text, const QDateTime &when)
{
    if (posci(QStringLiteral("<[time="), text) == 0)
        return text;
    const QRegularExpression re = reg_compile(QStringLiteral("<\\[time=([\\s\\S]*?)\\]>"), true);
    const std::optional<QString> r =
        reg_replace_with(re, text, true, [&](const QRegularExpressionMatch &m, const RegSubject &s) {
            return time_format(trim32(s.group(m, 1)), when);
        });
    // When the replacing fails, the text comes back with its time tags unresolved, not empty.
    return r ? *r : text;
}

// --- Builder and check -----------------------------------------------------------------

void tag_make(const QString &value, const QString &kind, QString &tag)
{
    const QString v = trim32(value);
    if (v.isEmpty()) {
        tag.clear();
        return;
    }
    static const QList<QPair<QString, QPair<QString, QString>>> kinds = {
        {QStringLiteral("data"), {QStringLiteral("<["), QStringLiteral("]>")}},
        {QStringLiteral("time"), {QStringLiteral("<[time="), QStringLiteral("]>")}},
        {QStringLiteral("noeq"), {QStringLiteral("<%eq!="), QStringLiteral("%>")}},
        {QStringLiteral("random"), {QStringLiteral("<%r="), QStringLiteral("%>")}},
        {QStringLiteral("randompos"), {QStringLiteral("<%p="), QStringLiteral("%>")}},
        {QStringLiteral("step"), {QStringLiteral("<%s="), QStringLiteral("%>")}},
        {QStringLiteral("steploop"), {QStringLiteral("<%l="), QStringLiteral("%>")}},
    };
    // A kind that is not in the table leaves tag as the caller passed it, while an empty value has
    // cleared it above. The kinds "step" and "steploop" give the forms that tag_steps writes back
    // into a line.
    for (const auto &k : kinds)
        if (k.first == kind) {
            tag = k.second.first + v + k.second.second;
            return;
        }
}

namespace {

// The whole first match of the pattern (case ignored), empty when none.
QString first_match(const QString &pattern, const QString &text)
{
    QString found;
    const RegSubject s(text);
    reg_foreach(reg_compile(pattern, true), s, false, [&](const QRegularExpressionMatch &m) {
        found = s.group(m, 0);
        return false;
    });
    return found;
}

// Marks the first place where the piece occurs, case ignored, with the piece's own length. An
// empty piece, which is what first_match gives without a match, counts as no finding.
bool report(TPosMsg &msg, const QString &piece, const QString &text)
{
    if (piece.isEmpty())
        return false;
    const int at = posci(piece, text);
    if (at <= 0)
        return false;
    msg.X = at;
    msg.Y = int(piece.size());
    return true;
}

bool report_at(TPosMsg &msg, const QString &piece, const QString &text, int length)
{
    const int at = posci(piece, text);
    if (at <= 0)
        return false;
    msg.X = at;
    msg.Y = length;
    return true;
}

} // namespace

// The type selects which rules apply. The checks run in order and return at the first finding, so
// later problems show only once earlier ones are gone.
TPosMsg template_check(const QString &text, int type)
{
    TPosMsg msg;
    if (type == 0 || type == 1 || type == 3) {
        if (report(msg, first_match(QStringLiteral("(<%[^(?:%>)]*?<%)"), text), text) ||
            report(msg, first_match(QStringLiteral("(%>[^(?:<%)]*?%>)"), text), text))
            return msg;
    }
    if (type == 0 && report_at(msg, QStringLiteral("%><%"), text, 4))
        return msg;
    if (type == 1) {
        // One digit is exchanged for one digit, so t is as long as text and positions found in t
        // hold in text. The fixed patterns below then cover every item number, and their lengths
        // add up from 7 for the var tag and 13 for the itemdata tag.
        const QString t = reg_replace(text, QStringLiteral("<%itemdata\\d%>"), QStringLiteral("<%itemdata1%>"), false);
        if (report_at(msg, QStringLiteral("<%var%><%var%>"), t, 14) ||
            report_at(msg, QStringLiteral("<%itemdata1%><%itemdata1%>"), t, 26) ||
            report_at(msg, QStringLiteral("<%var%><%itemdata1%>"), t, 20) ||
            report_at(msg, QStringLiteral("<%itemdata1%><%var%>"), t, 20))
            return msg;
        if (posci(QStringLiteral("<%eq"), t) > 0) {
            const QString tag = first_match(QStringLiteral("<%eq!=[\\s\\S]*?%>"), t);
            // A condition tag must be the whole text apart from outer blanks. When "<%eq" occurs
            // without a complete tag, the match is empty and the place is marked with length 0.
            if (tag != trim32(t)) {
                msg.X = posci(QStringLiteral("<%eq"), t);
                msg.Y = int(tag.size());
                return msg;
            }
        }
        if (posci(QStringLiteral("<%null%>"), t) > 0 && trim32(t) != QLatin1String("<%null%>")) {
            report_at(msg, QStringLiteral("<%null%>"), t, 8);
            return msg;
        }
    }
    if (type == 2) {
        if (report(msg, first_match(QStringLiteral("(<\\[[^(?:\\]>)]*?<\\[)"), text), text) ||
            report(msg, first_match(QStringLiteral("(\\]>[^(?:<\\[)]*?\\]>)"), text), text))
            return msg;
    }
    // tag_steps advances only the first sub-loop of a line, so a second one is refused. The first
    // is marked, and the message is set even if that one has no closing marker to measure by.
    if (type == 3 && countsub(QStringLiteral("<%l="), text) > 1) {
        report(msg, first_match(QStringLiteral("<%l=[\\s\\S]*?%>"), text), text);
        msg.Msg = QStringLiteral("，不能重复使用子循环");
    }
    return msg;
}
