#include "core/article.h"
#include "core/checks.h"
#include "core/dm.h"
#include "core/random.h"
#include "core/regex.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/tags.h"
#include "core/text.h"

namespace {

bool same_ci(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool contains_ci(const QStringList &list, const QString &name)
{
    for (const QString &s : list)
        if (same_ci(s, name))
            return true;
    return false;
}

// An integer field of the flag list; anything that is no whole number reads as 0.
int flag_int(const QString &field)
{
    bool ok = false;
    const int n = field.trimmed().toInt(&ok);
    return ok ? n : 0;
}

bool isxdigit_ascii(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool flag_bool(const QString &field)
{
    return var_bool(QVariant(field), false);
}

// The escaped form of a separator: the UTF-8 bytes of every character as "%" and two hex
// digits, without quotes.  Lists written before held the separator between quotes only (or an
// unquoted 0 or -1), so an unquoted field of percent codes is never an older separator.
bool escaped_splitcode(const QString &field)
{
    if (field.isEmpty() || field.size() % 3 != 0)
        return false;
    for (qsizetype i = 0; i < field.size(); i += 3)
        if (field[i] != QLatin1Char('%') || !isxdigit_ascii(field[i + 1]) || !isxdigit_ascii(field[i + 2]))
            return false;
    return true;
}

// The local time written "yyyy-MM-dd HH:mm:ss" exactly, as the program stores it; anything
// else (and a time the clock skips or repeats) is left to the full parser.  The parser is
// general and costs more than the rest of the row.
QDateTime plain_time(const QString &t)
{
    if (t.size() != 19)
        return {};
    static const char layout[] = "0000-00-00 00:00:00";
    int parts[6] = {};
    int part = 0;
    for (int i = 0; i < 19; ++i) {
        const char16_t c = t[i].unicode();
        if (layout[i] == '0') {
            if (c < u'0' || c > u'9')
                return {};
            parts[part] = parts[part] * 10 + (c - u'0');
        } else if (c != char16_t(layout[i])) {
            return {};
        } else {
            ++part;
        }
    }
    const QDate date(parts[0], parts[1], parts[2]);
    const QTime time(parts[3], parts[4], parts[5]);
    if (!date.isValid() || !time.isValid())
        return {};
    const QDateTime d(date, time);
    return d.isValid() && d.date() == date && d.time() == time ? d : QDateTime();
}

QDateTime stored_time(const QVariant &v)
{
    if (v.isNull())
        return clock_now();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    const QString t = v.toString().trimmed();
    if (const QDateTime plain = plain_time(t); plain.isValid())
        return plain;
    QDateTime d = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!d.isValid())
        d = QDateTime::fromString(t, Qt::ISODate);
    return d.isValid() ? d : clock_now();
}

// The item names of every collection page level, in level order, without blank lines,
// followed by the fixed items that no level names.
QStringList article_itemnames(const TRDataCj &cj)
{
    const QString joined = reg_joinall(QStringLiteral("<@[\\s\\S]*?@>([\\s\\S]*?)<@/[\\s\\S]*?@>"), cj.pagesitem,
                                       QStringLiteral("\r\n"), false);
    QStringList names;
    for (const QString &line : text_lines(trim32(joined)))
        if (!is_blank(line))
            names << line;
    for (const QString &fixed : {QStringLiteral("标题"), QStringLiteral("缩略图"), QStringLiteral("文章网址")})
        if (!contains_ci(names, fixed))
            names << fixed;
    return names;
}

} // namespace

QString itemflags_splitcode(const QString &field)
{
    if (escaped_splitcode(field))
        return QString::fromUtf8(QByteArray::fromPercentEncoding(field.toLatin1()));
    QString s = field;
    if (s.size() >= 2 && s.startsWith(QLatin1Char('"')) && s.endsWith(QLatin1Char('"')))
        s = s.mid(1, s.size() - 2);
    if (s == QLatin1String("0") || s == QLatin1String("-1"))
        s.clear();
    return s;
}

QString itemflags_splitcode_field(const QString &splitcode)
{
    // Between quotes the separator reads back as it is unless it holds a quote (which may close
    // it early, or leave the quotes to the fields around it), a line break (the list is one
    // line), a block marker (which would end or open the item's block in the column), or is one
    // of the words that stand for none.
    const bool plain = !splitcode.contains(QLatin1Char('"')) && !splitcode.contains(QLatin1Char('\r')) &&
                       !splitcode.contains(QLatin1Char('\n')) && !splitcode.contains(QLatin1String("<@")) &&
                       !splitcode.contains(QLatin1String("@>")) && splitcode != QLatin1String("0") &&
                       splitcode != QLatin1String("-1");
    if (plain)
        return QLatin1Char('"') + splitcode + QLatin1Char('"');
    QString out;
    for (const char b : splitcode.toUtf8())
        out += QStringLiteral("%%1").arg(uchar(b), 2, 16, QLatin1Char('0')).toUpper();
    return out;
}

QString itemflags_write(const TRParaItem &item)
{
    auto b = [](bool on) { return on ? QStringLiteral("-1") : QStringLiteral("0"); };
    // An item without a cleanup group holds a single blank there; group names and extensions
    // carry no comma (their editors refuse or drop it).
    const QString zl = trim32(item.zlgroup).isEmpty() ? QStringLiteral(" ") : item.zlgroup;
    const QStringList f = {b(item.isglobal),  b(item.isdown),  b(item.isurl),     zl,
                           b(item.isfake),    item.extname,    b(item.issp),      b(item.istotrim),
                           b(item.isnonull),  b(item.isdecode), itemflags_splitcode_field(item.splitcode),
                           b(item.noreferer), QString::number(item.cutlen),   b(item.istopy),
                           QString::number(item.charcase),    item.hzlgroup};
    return f.join(QLatin1Char(','));
}

QStringList itemflags_fields(const QString &flags)
{
    QStringList f = flags.split(QLatin1Char(','));
    constexpr int sep = 10;
    if (f.size() > sep + 1 && f[sep].startsWith(QLatin1Char('"')) &&
        !(f[sep].size() >= 2 && f[sep].endsWith(QLatin1Char('"')))) {
        for (qsizetype last = sep + 1; last < f.size(); ++last)
            if (f[last].endsWith(QLatin1Char('"'))) {
                const QString joined = f.mid(sep, last - sep + 1).join(QLatin1Char(','));
                f.erase(f.begin() + sep + 1, f.begin() + last + 1);
                f[sep] = joined;
                break;
            }
    }
    return f;
}

void itemflags_read(const QString &flags, TRParaItem &item)
{
    const QStringList f = itemflags_fields(flags);
    const qsizetype n = f.size();
    if (n < 4)
        return;
    item.isglobal = flag_bool(f[0]);
    item.isdown = flag_bool(f[1]);
    item.isurl = flag_bool(f[2]);
    item.zlgroup = trim32(f[3]);
    if (n > 4)
        item.isfake = flag_bool(f[4]);
    if (n > 5)
        item.extname = f[5];
    if (n > 6)
        item.issp = flag_bool(f[6]);
    // Fields 7 and 8 came into the list together.
    if (n > 8) {
        item.istotrim = flag_bool(f[7]);
        item.isnonull = flag_bool(f[8]);
    }
    if (n > 9)
        item.isdecode = flag_bool(f[9]);
    if (n > 10)
        item.splitcode = itemflags_splitcode(f[10]);
    if (n > 11)
        item.noreferer = flag_bool(f[11]);
    if (n > 12)
        item.cutlen = flag_int(f[12]);
    if (n > 13)
        item.istopy = flag_bool(f[13]);
    if (n > 14)
        item.charcase = flag_int(f[14]);
    if (n > 15)
        item.hzlgroup = trim32(f[15]);
}

void article_items(TRDataFile &file, const QStringList &names)
{
    const TRDataCj &cj = file.datacj;
    const TRDataPost &post = file.datapost;
    const QStringList levels = text_lines(cj.pagesname);
    // Each level's item names, trimmed, read once for all items.
    QList<QStringList> levelitems;
    levelitems.reserve(levels.size());
    for (const QString &level : levels) {
        QStringList names;
        for (const QString &line : text_lines(section_get(level, cj.pagesitem)))
            names << trim32(line);
        levelitems << names;
    }

    file.userparas.clear();
    for (const QString &name : names) {
        TRParaItem item;
        item.title = name;
        item.rule = section_get(name, cj.userpararule);
        if (rdatabase.istrimrule)
            item.rule = trim32(item.rule);
        itemflags_read(section_get(name, cj.userparaflag), item);

        // The first level whose items list the name holds it; the paging level is
        // noted on the way.
        const QString wanted = trim32(name);
        for (qsizetype k = 0; k < levels.size(); ++k) {
            const int level = int(k + 1);
            if (trim32(levels[k]) == cj.spfrompage)
                file.subpageindex = level;
            if (contains_ci(levelitems[k], wanted)) {
                item.pageindex = level;
                break;
            }
        }
        file.userparas << item;
    }

    QStringList fieldnames, fieldrules;
    sections_split(post.paralistvalue, fieldnames, fieldrules);
    const struct {
        const QString &param;
        QString tag;
    } fixed[] = {
        {post.ptitle, QStringLiteral("<[标题]>")},
        {post.pcontent, QStringLiteral("<[正文]>")},
        {post.psurl, QStringLiteral("<[文章网址]>")},
    };
    for (const auto &f : fixed) {
        if (!f.param.isEmpty() && !contains_ci(fieldnames, f.param)) {
            fieldnames << f.param;
            fieldrules << f.tag;
        }
    }
    file.postparas.clear();
    for (qsizetype k = 0; k < fieldnames.size(); ++k) {
        TRpostpara p;
        p.name = fieldnames[k];
        p.rule = k < fieldrules.size() ? fieldrules[k] : QString();
        if (p.rule.isEmpty()) {
            for (const auto &f : fixed) {
                if (p.name == f.param) {
                    p.rule = f.tag;
                    break;
                }
            }
        }
        file.postparas << p;
    }
}

void article_load(TRDataFile &file, TRDataPlan &plan, const QString &id)
{
    file.have = false;
    const QString notfound = QStringLiteral("未找到该文章");
    const QString key = id.trimmed();
    if (key.isEmpty()) {
        file.errmsg = notfound;
        return;
    }

    QSqlDatabase d = sql::db(TDM::data_connection());
    if (!d.isOpen() && !db_opendata()) {
        file.errmsg = QStringLiteral("读取文章信息发生异常");
        return;
    }
    bool isnum = false;
    const qlonglong n = key.toLongLong(&isnum);
    sql::Row row;
    if (!sql::first_row(d, QStringLiteral("select * from list where id=:id"),
                        {{QStringLiteral(":id"), isnum ? QVariant(n) : QVariant(key)}}, row)) {
        file.errmsg = QStringLiteral("读取文章信息发生异常");
        return;
    }
    if (row.isEmpty()) {
        file.errmsg = notfound;
        return;
    }
    if (row.value(QLatin1String("title")).isNull()) {
        file.errmsg = notfound;
        return;
    }
    file.errmsg.clear();
    file.id = row.value(QLatin1String("id")).toLongLong();
    file.planid = var_int(row.value(QLatin1String("planid")));
    file.cid = var_int(row.value(QLatin1String("cid")));
    file.listlink = trim32(var_text(row.value(QLatin1String("listlink"))));
    file.title = var_text(row.value(QLatin1String("title")));
    file.listtitle = file.title;
    file.link = trim32(var_text(row.value(QLatin1String("link"))));
    file.litpic = trim32(var_text(row.value(QLatin1String("litpic"))));
    file.listparas = trim32(var_text(row.value(QLatin1String("paras"))));
    file.posttime = stored_time(row.value(QLatin1String("posttime")));
    file.errflag = var_int(row.value(QLatin1String("errflag")));
    file.subpageindex = -1;
    file.savepath.clear();
    file.subuppath.clear();
    file.upfiles.clear();

    plan_load(plan, QString::number(file.planid));
    articledelay = plan.plandelaymin;
    if (plan_check(plan) > 0) {
        file.errmsg = plan.errmsg;
        return;
    }
    cjrule_load(file.datacj, QString::number(plan.rulecj));
    if (cjrule_check(file.datacj, plan.name) > 0) {
        file.errmsg = file.datacj.errmsg;
        return;
    }
    keyrule_load(file.datakey, QString::number(plan.rulemg));
    if (keyrule_check(file.datakey, plan.name)) {
        file.errmsg = file.datakey.errmsg;
        return;
    }
    postrule_load(file.datapost, QString::number(plan.rulepost));
    if (postrule_check(file.datapost, plan.name) > 0) {
        file.errmsg = file.datapost.errmsg;
        return;
    }

    article_items(file, article_itemnames(file.datacj));
    const qsizetype levels = text_lines(file.datacj.pagesname).size();
    file.Htmls = QStringList(levels + 1);
    file.HtmlsLink = QStringList(levels + 1);
    file.HtmlsLink[0] = file.listlink;
    file.have = true;
}
