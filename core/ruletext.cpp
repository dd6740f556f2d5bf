#include "core/ruletext.h"
#include "core/charset.h"
#include "core/dm.h"
#include "core/grouptree.h"
#include "core/hashtext.h"
#include "core/json.h"
#include "core/net/fetch.h"
#include "core/records.h"
#include "core/sqldb.h"
#include "core/steps.h"
#include "core/text.h"
#include "core/url.h"
#include "core/version.h"
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

QString kind_word(const QString &kind)
{
    const QString k = kind.toLower();
    if (k == QLatin1String("cj")) return QStringLiteral("采集");
    if (k == QLatin1String("key")) return QStringLiteral("中间");
    if (k == QLatin1String("post")) return QStringLiteral("发布");
    return {};
}

QString rule_totext(const QSqlRecord &row, const QString &kind, const QDateTime &when)
{
    const QString w = kind_word(kind);
    QStringList lines;
    lines << QStringLiteral("# QX") + w + QStringLiteral("规则文本")
          << QStringLiteral("# ") + w + QStringLiteral("规则名称：") +
                 row.value(QStringLiteral("name")).toString().replace(QRegularExpression(QStringLiteral("[\\r\\n]+")),
                                                                     QStringLiteral(" "))
          << QStringLiteral("# 版本号：3.1.11")
          // Written as the program writes every date (the system's own form may be English).
          << QStringLiteral("# 生成时间：") + when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
          << QStringLiteral("#");
    for (int i = 1; i < row.count(); ++i) {
        const QString name = row.fieldName(i).toLower();
        const QVariant v = row.value(i);
        lines << QLatin1Char('[') + name + QLatin1Char(']') << base64_encode(v.isNull() ? QString() : v.toString())
              << QStringLiteral("[/") + name + QLatin1Char(']');
    }
    QString out;
    for (const QString &l : lines)
        out += l + QStringLiteral("\r\n");
    return out;
}

QString rule_totext(const QString &kind, const QString &id)
{
    const QString t = kind_table(kind);
    if (t.isEmpty())
        return {};
    QSqlQuery q(sql::db(TDM::base_connection()));
    if (!sql::exec(q, QStringLiteral("select * from %1 where id=:id").arg(t), {{QStringLiteral(":id"), id.toLongLong()}}) ||
        !q.next())
        return {};
    return rule_totext(q.record(), kind);
}

// --- Reading a rule text -----------------------------------------------------------

namespace {

int int_or0(const QString &s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : 0;
}

QString langpair(const QString &s, const QString &d)
{
    JsonValue o = JsonValue::object();
    o.set(QStringLiteral("slang"), JsonValue::string(s));
    o.set(QStringLiteral("dlang"), JsonValue::string(d));
    return json_write(o);
}

} // namespace

QStringList listurls_local(const QString &urllist)
{
    // The list fetch asks for the line with its counters and time tags expanded, so the expanded
    // addresses are what is tested: a counter that gives no number leaves the path after it.  The
    // first few visits tell, and the first local address of a line names it.
    constexpr int kVisits = 20;
    QStringList out;
    for (const QString &line : text_lines(urllist)) {
        const QStringList visits = tag_stepspreview(trim32(line), kVisits).split(kCrlf, Qt::SkipEmptyParts);
        for (const QString &visit : visits) {
            const QString address = trim32(url_clean(visit));
            if (!address.isEmpty() && url_islocal(address)) {
                out << address;
                break;
            }
        }
    }
    return out;
}

// The text between the first "# 版本号：" and the next "#", trimmed.
QString text_version(const QString &text)
{
    // Only at a line's start: a rule name in the header line before may hold the same words.
    const QString mark = QStringLiteral("# 版本号：");
    int at = int(text.indexOf(mark));
    while (at > 0 && text.at(at - 1) != QLatin1Char('\n') && text.at(at - 1) != QLatin1Char('\r'))
        at = int(text.indexOf(mark, at + 1));
    if (at < 0)
        return {};
    const int from = at + int(mark.size());
    const int end = int(text.indexOf(QLatin1Char('#'), from));
    return (end < 0 ? text.mid(from) : text.mid(from, end - from)).trimmed();
}

// The raw content of the first "[column]" ... "[/column]" block with at least one character
// between the markers; false when there is none.
bool text_block(const QString &text, const QString &column, QString &value)
{
    // Plain searches, no pattern: a value is as long as its rule makes it (a synonym list of
    // megabytes), and a pattern's lazy run over it ends at the engine's match limit, finding no
    // block at all, so the column would be left out of the import without a word.
    const QString open = QLatin1Char('[') + column + QLatin1Char(']');
    const QString close = QStringLiteral("[/") + column + QLatin1Char(']');
    // A block opens at a line's start (blanks before it allowed), so the rule name in a header
    // line cannot pass for one.
    qsizetype at = text.indexOf(open, 0, Qt::CaseInsensitive);
    for (; at >= 0; at = text.indexOf(open, at + 1, Qt::CaseInsensitive)) {
        qsizetype before = at;
        while (before > 0 && (text.at(before - 1) == QLatin1Char(' ') || text.at(before - 1) == QLatin1Char('\t')))
            --before;
        if (before == 0 || text.at(before - 1) == QLatin1Char('\r') || text.at(before - 1) == QLatin1Char('\n'))
            break;
    }
    if (at < 0)
        return false;
    // The first closing marker after at least one character: a later opening could only find
    // a closing marker that this one finds first.
    const qsizetype from = at + open.size();
    const qsizetype end = text.indexOf(close, from + 1, Qt::CaseInsensitive);
    if (end < 0)
        return false;
    value = text.mid(from, end - from);
    return true;
}

// Values of texts newer than 3.1.9 are Base64 of UTF-8, older ones Base64 of the system
// code page's bytes.
QString value_decode(const QString &base64, bool utf8)
{
    if (utf8)
        return base64_decode(base64);
    const QByteArray bytes = QByteArray::fromBase64(base64.toLatin1());
    return bytes_mbtext(bytes, codepage_ansi());
}

// The column values of a rule text as they go into the row, migrations applied.  A column
// missing here is left as it is.
QMap<QString, QString> text_values(const QString &text, const QString &kind, const QStringList &columns)
{
    const QString version = text_version(text);
    const bool utf8 = !version.isEmpty() && ver_compare(version, QStringLiteral("3.1.9")) > 0;
    const QString k = kind.toLower();
    // Told by the version line itself: the rule name in the header line before it may hold the
    // same words, and a current text read as one of version 2 would have its code page and
    // translation settings rewritten.
    const bool v2 = (k == QLatin1String("cj") || k == QLatin1String("post")) &&
                    version.startsWith(QStringLiteral("2."), Qt::CaseInsensitive);

    QMap<QString, QString> found; // lower-cased column -> decoded value
    for (const QString &col : columns) {
        const QString lc = col.toLower();
        QString raw;
        if (text_block(text, lc, raw))
            found.insert(lc, value_decode(trim32(raw), utf8));
    }

    QMap<QString, QString> out = found;

    if (k == QLatin1String("post")) {
        if (found.contains(QStringLiteral("ymupdir")))
            out.insert(QStringLiteral("ymupdir"), QStringLiteral("0"));
    }
    if (!v2)
        return out;

    if (k == QLatin1String("cj")) {
        if (found.contains(QStringLiteral("charset"))) {
            const QString old = found.value(QStringLiteral("charset"));
            out.insert(QStringLiteral("charset"), old == QLatin1String("1")   ? QStringLiteral("65001")
                                                  : old == QLatin1String("2") ? QStringLiteral("936")
                                                                              : QStringLiteral("0"));
        }
        return out;
    }

    // Version 2 publishing rules: the language pair was a number, the code page list held
    // the two script conversions, and the upload folder was a choice of four.
    out.remove(QStringLiteral("translang"));
    bool translated = false;
    if (found.contains(QStringLiteral("codepage"))) {
        const int cp = int_or0(found.value(QStringLiteral("codepage")));
        QString nv = QStringLiteral("0");
        if (cp == 0 || cp == 3)
            nv = QStringLiteral("936");
        else if (cp == 2)
            nv = QStringLiteral("950");
        else if (cp == 1 || (cp >= 4 && cp <= 9))
            nv = QStringLiteral("65001");
        out.insert(QStringLiteral("codepage"), nv);
        if (cp == 8 || cp == 9) {
            out.insert(QStringLiteral("transmod"), QStringLiteral("3"));
            out.insert(QStringLiteral("translang"), cp == 8 ? langpair(QStringLiteral("zh-CN"), QStringLiteral("zh-TW"))
                                                            : langpair(QStringLiteral("zh-TW"), QStringLiteral("zh-CN")));
            translated = true;
        }
    }
    if (!translated && found.contains(QStringLiteral("transmod"))) {
        const int mod = int_or0(found.value(QStringLiteral("transmod")));
        const int lang = int_or0(found.value(QStringLiteral("translang")));
        QString pair = langpair({}, {});
        if (mod >= 2 || mod < 0) {
            out.insert(QStringLiteral("transmod"), QStringLiteral("3"));
            if (lang == 1)
                pair = langpair(QStringLiteral("zh-CN"), QStringLiteral("zh-TW"));
            else if (lang == 2)
                pair = langpair(QStringLiteral("zh-TW"), QStringLiteral("zh-CN"));
        } else {
            static const QMap<int, QPair<QString, QString>> pairs = {
                {1, {QStringLiteral("zh-CN"), QStringLiteral("en")}}, {2, {QStringLiteral("en"), QStringLiteral("zh-CN")}},
                {3, {QStringLiteral("en"), QStringLiteral("zh-TW")}}, {6, {QStringLiteral("zh-CN"), QStringLiteral("ja")}},
                {7, {QStringLiteral("ja"), QStringLiteral("zh-CN")}}};
            if (pairs.contains(lang))
                pair = langpair(pairs.value(lang).first, pairs.value(lang).second);
        }
        out.insert(QStringLiteral("translang"), pair);
    }
    if (found.contains(QStringLiteral("ymupdir"))) {
        static const QStringList dirs = {QString(), QStringLiteral("<[time=yyyy/mm/]>"),
                                         QStringLiteral("<[time=yyyymm/dd/]>"), QStringLiteral("<[time=yyyy/mm/dd/]>"),
                                         QStringLiteral("<[time=yyyy/mmdd/]>")};
        const int old = int_or0(found.value(QStringLiteral("ymupdir")));
        JsonValue o = JsonValue::object();
        o.set(QStringLiteral("filesubpath"), JsonValue::string(old >= 1 && old <= 4 ? dirs.at(old) : QString()));
        out.insert(QStringLiteral("configs"), json_write(o));
    }
    return out;
}

QString iofile_read(const QByteArray &bytes, int *codepage)
{
    int cp = bom_codepage(bytes);
    QString text;
    if (cp) {
        text = bytes_mbtext(bytes, cp);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        cp = codepage_ansi();
        text = bytes_mbtext(bytes, cp);
    }
    if (codepage)
        *codepage = cp;
    return text;
}
