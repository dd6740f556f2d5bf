/*
 * Turns rows of the configuration database into plain records for collection, middle and
 * publishing rules and for plans. Each loader runs the same path: begin_load checks the id and
 * fetches the row, Row converts the columns one by one, then JSON columns or their older integer
 * forms are read, and last Row's failed mark decides whether the record stands. Values are
 * trimmed, clamped or defaulted on the way. Some loads also draw by chance: a collection rule sets
 * the process-wide user agent in rdatabase, and a middle rule may keep only some synonym lines.
 * The line splitters and code page helpers at namespace level serve the loaders and outside
 * callers alike.
 */
#include "core/records.h"
#include "core/appdir.h"
#include "core/dm.h"
#include "core/json.h"
#include "core/random.h"
#include "core/regex.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/tags.h"
#include "core/text.h"
#include <climits>
#include <QSqlQuery>
#include <cstdlib>

namespace {

// One row of an item table.  A column that the table lacks reads as NULL and marks
// the row as unreadable, which the loaders report like any other reading failure.
// Columns are found by name regardless of case.  A rule's row has some fifty columns and the
// loaders read them mostly in the table's order, so the search starts after the column found
// last (the names of a table's columns differ regardless of case, so the column found is the
// only one of its name).
class Row {
public:
    // Keeps a reference, not a copy, so the sql::Row must outlive this object; the loaders declare
    // it just before in the same function.
    explicit Row(const sql::Row &r) : row(r) {}

    // Returns the raw column value, and the typed readers below go through it. A missing column
    // sets failed and yields an invalid QVariant, so the loader can read on and check the mark
    // once at the end.
    QVariant value(const char *name)
    {
        const QLatin1String wanted(name);
        int i = row.indexOf(wanted, next);
        // Nothing found from the last hit onwards: search again from the first column, since a
        // loader may read out of table order or read a column twice.
        if (i < 0)
            i = row.indexOf(wanted);
        if (i < 0) {
            failed = true;
            return {};
        }
        next = i + 1;
        return row.values.at(i);
    }
    QString text(const char *name) { return var_text(value(name)); }
    QString trimmed(const char *name) { return trim32(text(name)); }
    int integer(const char *name, int def = 0) { return var_int(value(name), def); }
    bool boolean(const char *name) { return var_bool(value(name)); }

    // Never reset: one missing column is enough to spoil the whole record.
    bool failed = false;

private:
    const sql::Row &row;
    int next = 0; // where the next search starts
};

// Missing means the query ran and gave no row; Failed means the connection could not be opened or
// the query did not succeed.
enum class Fetch { Found, Missing, Failed };

// Reads the row of the given item table by id with a bound parameter; a decimal id is
// bound as a number, anything else as text (which matches no row).
Fetch fetch_row(const QString &statement, const QString &id, sql::Row &out)
{
    QSqlDatabase d = sql::db(TDM::base_connection());
    // The base connection is opened on demand, so a loader can be the first user of the database.
    if (!d.isOpen() && !db_openbase())
        return Fetch::Failed;
    const QString key = id.trimmed();
    bool isnum = false;
    // "12" or " 12 " is bound as the number 12, while "12a" does not convert and is bound as text.
    const qlonglong n = key.toLongLong(&isnum);
    if (!sql::first_row(d, statement, {{QStringLiteral(":id"), isnum ? QVariant(n) : QVariant(key)}}, out))
        return Fetch::Failed;
    return out.isEmpty() ? Fetch::Missing : Fetch::Found;
}

// Outcome of the common first steps of every loader; true when a row was found.
template <typename Record>
bool begin_load(Record &rec, const QString &id, const QString &statement, sql::Row &row, const char *invalid,
                const char *missing, const char *failed)
{
    // A blank id is refused before the database is touched. On this and the other false returns
    // only have and errmsg change, so a reused record still carries its former fields and callers
    // must look at have first.
    if (id.trimmed().isEmpty()) {
        rec.have = false;
        rec.errmsg = QString::fromUtf8(invalid);
        return false;
    }
    switch (fetch_row(statement, id, row)) {
    case Fetch::Found:
        rec.have = true;
        rec.errmsg.clear();
        return true;
    case Fetch::Missing:
        rec.have = false;
        rec.errmsg = QString::fromUtf8(missing);
        return false;
    // Leaves the switch for the failure report below.
    case Fetch::Failed:
        break;
    }
    rec.have = false;
    rec.errmsg = QString::fromUtf8(failed);
    return false;
}

QString bare_url_cleared(const QString &url)
{
    return url.compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0 ? QString() : url;
}

// Lines (CR LF, LF or CR) joined into alternatives of a pattern.
QString crlf_to_bar(const QString &text)
{
    // "href" and "src" on two lines become "href|src". The lines are joined as they stand, so a
    // caller that wants them literal must escape them beforehand.
    return text_lines(text).join(QLatin1Char('|'));
}

// Lines (CR LF, LF or CR) made into an id list ",a,b,"; an empty text gives ",,".
QString id_list(const QString &text)
{
    // "1" and "2" on two lines give ",1,2,", and with a line break after the 2 the result is
    // ",1,2,,". The commas at both ends let an id be looked up together with its commas, so that
    // ",1," does not hit 11.
    QString t = text_lines(text).join(QLatin1Char(','));
    // A last line break still ends the list with an empty entry, as before.
    if (!text.isEmpty() && (text.back() == QLatin1Char('\n') || text.back() == QLatin1Char('\r')))
        t += QLatin1Char(',');
    return QLatin1Char(',') + t + QLatin1Char(',');
}

// Cuts characters up to code 32 from the end only; leading blanks stay. For the synonym table this
// keeps trailing empty lines from being counted and drawn as entries.
QString right_trimmed(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].unicode() <= 32)
        --n;
    return text.left(n);
}

// One of the rule's user agents, drawn at random, becomes the one of every request
// until the settings are loaded again; a rule without any leaves it alone.
void draw_user_agent(const QString &useragents)
{
    QStringList lines;
    for (const QString &l : text_lines(trim32(useragents)))
        if (!is_blank(l))
            lines << trim32(l);
    // The choice goes into the shared settings, not into the record, so loading another rule that
    // has user agents replaces it.
    if (!lines.isEmpty())
        rdatabase.userAgent = lines.at(qsizetype(random_draw(quint64(lines.size()))));
}

// usenum lines drawn without repeats, in the order drawn.
QString draw_lines(const QString &text, int usenum)
{
    QStringList pool = text_lines(text);
    // With no limit, or one that covers every line, the text comes back untouched, with its own
    // order and line breaks. This also handles an empty text, so the loop below always draws from
    // a pool that is not empty.
    if (usenum <= 0 || usenum >= pool.size())
        return text;
    QStringList drawn;
    // takeAt removes the line drawn, which rules out repeats and shrinks the range: with 5 lines
    // and usenum 2, the first draw is from 5 and the second from 4.
    for (int k = 0; k < usenum; ++k)
        drawn << pool.takeAt(qsizetype(random_draw(quint64(pool.size()))));
    return drawn.join(QStringLiteral("\r\n"));
}

} // namespace

QStringList nonblank_lines(const QString &text, bool trimmed)
{
    QStringList out;
    for (const QString &line : text_lines(text))
        if (!is_blank(line))
            out << (trimmed ? trim32(line) : line);
    return out;
}

// Walks the text once and cuts a line at each break. Empty lines in the middle are kept, so "a",
// an empty line and "b" give three entries; an empty text gives an empty list.
QStringList text_lines(const QString &text)
{
    QStringList out;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        out << text.mid(start, i - start);
        // CR LF is one break: without skipping the LF, each such line end would add an empty line.
        if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // Only text after the last break is added, so a final break leaves no empty last entry.
    if (start < n)
        out << text.mid(start);
    return out;
}

int codepage_of(int charset, const QString &usercodepage)
{
    // Just the value 1 looks at the user's text: charset 936 gives 936 whatever the text says,
    // while charset 1 with " 1252 " gives 1252.
    if (charset != 1)
        return charset;
    bool ok = false;
    const int cp = usercodepage.trimmed().toInt(&ok);
    return ok ? cp : 0;
}

QString legacy_subpath(int kind, bool backslashes)
{
    static const char *const forms[] = {"yyyy/mm/", "yyyymm/dd/", "yyyy/mm/dd/", "yyyy/mmdd/"};
    // Kinds run from 1 to 4 and index the table one lower; another value, such as 0, means no
    // sub-folder. Kind 3 with backslashes gives "<[time=yyyy\mm\dd\]>".
    if (kind < 1 || kind > 4)
        return QString();
    QString f = QLatin1String(forms[kind - 1]);
    if (backslashes)
        f.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QStringLiteral("<[time=") + f + QStringLiteral("]>");
}

// Fills the record column by column, then the options from the configs JSON. The failure check
// comes after the last column read, and a successful load also changes the user agent of later
// requests.
void cjrule_load(TRDataCj &r, const QString &id)
{
    sql::Row rec;
    if (!begin_load(r, id, QStringLiteral("select * from rule_c where id=:id"), rec, "采集规则编号无效",
                    "未找到该采集规则", "初始化采集规则出现异常"))
        return;
    Row row(rec);
    const bool trimrule = rdatabase.istrimrule;
    // The four RL rules read through this lose their outer blanks only when the istrimrule setting
    // is on, because blanks there can be part of the text to match; other columns have a fixed
    // treatment.
    auto rule = [&](const char *name) { return trimrule ? row.trimmed(name) : row.text(name); };

    r.id = row.integer("id");
    r.name = row.trimmed("name");
    r.Urllist = bare_url_cleared(row.trimmed("Urllist"));
    r.RLlist = rule("RLlist");
    r.RLlisttitle = rule("RLlisttitle");
    r.Urlfile = bare_url_cleared(row.trimmed("Urlfile"));
    r.spfrompage = row.trimmed("spfrompage");
    r.subpagemax = row.integer("subpagemax");
    r.subpageflag = row.integer("subpageflag");
    r.subpageRL2 = row.trimmed("subpageRL2");
    r.subpageurl2 = row.trimmed("subpageurl2");
    r.RLpage = rule("RLpage");
    r.RLpageurl = rule("RLpageurl");
    r.URLpage = bare_url_cleared(row.trimmed("URLpage"));
    r.subpagestart = row.trimmed("subpagestart");
    r.subpageend = row.trimmed("subpageend");
    r.subpagestep = row.integer("subpagestep");
    r.subpagecode = row.trimmed("subpagecode");
    r.subpageendcode = row.trimmed("subpageendcode");
    r.spcodevalid = row.integer("spcodevalid");
    r.spendcodevalid = row.integer("spendcodevalid");
    r.len_t = row.integer("len_t");
    // A missing upper limit would refuse every title: it means no limit.
    r.lentl = row.integer("lentl", 99999);
    r.urlattr = crlf_to_bar(row.trimmed("urlattr"));
    r.ljxzlw = row.trimmed("ljxzlw");
    r.down = row.boolean("down");
    r.URLlogin = bare_url_cleared(row.text("URLlogin"));
    r.lgcookies = row.text("lgcookies");
    r.filetype = row.trimmed("filetype");
    r.filedownurl = row.trimmed("filedownurl");
    // Escaping has to come before joining, otherwise the bars that part the alternatives would be
    // escaped too and match literally.
    r.filedownsign = crlf_to_bar(reg_escape(row.trimmed("filedownsign")));
    r.userparaname = row.text("userparaname");
    r.userpararule = row.text("userpararule");
    r.userparaflag = row.text("userparaflag");
    r.sort = row.integer("sort");
    r.getall = row.boolean("getall");
    // A negative count is read as 0.
    r.getnum = qMax(0, row.integer("getnum"));
    r.pagesname = row.text("pagesname");
    r.pagesitem = row.text("pagesitem");
    r.pagesrule = row.text("pagesrule");
    r.pagesurl = row.text("pagesurl");
    r.zhengliname = row.text("zhengliname");
    r.zhengliitem = row.text("zhengliitem");
    r.Compresspage = row.boolean("Compresspage");
    r.charset = row.integer("charset");
    r.usercodepage = row.text("usercodepage");
    r.codepage = codepage_of(r.charset, r.usercodepage);
    r.accessdelay = row.integer("accessdelay");
    r.isurlencode = row.boolean("isurlencode");
    r.cachecontrol = row.boolean("cachecontrol");
    r.usegetpost = row.boolean("usegetpost");
    r.testurl = row.text("testurl");
    r.usessl = row.boolean("usessl");
    r.listnorefer = row.boolean("listnorefer");
    r.configs = row.text("configs");

    // Set back first, since the caller may pass a record used before and configs may hold no
    // object; the options are then off rather than left over.
    r.syncookies = r.containheader = r.ismlist = false;
    r.mlistpages.clear();
    r.useragents.clear();
    JsonValue o;
    if (json_object(r.configs, o)) {
        JsonFields(o)
            .boolean(QStringLiteral("syncookies"), r.syncookies)
            .boolean(QStringLiteral("containheader"), r.containheader)
            .text(QStringLiteral("mlistpages"), r.mlistpages)
            .text(QStringLiteral("useragents"), r.useragents);
        // The array is not parsed here: the quoted key "name" somewhere in its text is what turns
        // multi-level lists on.
        r.ismlist = posci(QStringLiteral("\"name\""), r.mlistpages) > 0;
    }
    // The message is the same as for a failed query. The fields read so far stay filled, so have
    // is what tells that the record must not be used.
    if (row.failed) {
        r.have = false;
        r.errmsg = QStringLiteral("初始化采集规则出现异常");
        return;
    }
    // Drawn only once the row has proved readable, so a failed load leaves the current user agent
    // as it was.
    draw_user_agent(r.useragents);
}

// The synonym lines are drawn during the load, so the record keeps one fixed selection and a fresh
// one needs another load.
void keyrule_load(TRDataKey &r, const QString &id)
{
    sql::Row rec;
    if (!begin_load(r, id, QStringLiteral("select * from rule_key where id=:id"), rec, "中间规则编号无效",
                    "未找到该中间规则", "初始化中间规则出现异常"))
        return;
    Row row(rec);
    r.id = row.integer("id");
    r.name = row.text("name");
    r.key_title = row.trimmed("key_title");
    r.key_content = row.trimmed("key_content");
    r.mg_title = row.trimmed("mg_title");
    r.mg_content = row.trimmed("mg_content");
    const QString synword = right_trimmed(row.text("synword"));
    r.usenum = row.integer("usenum");
    // The trailing blanks must be gone before this call, because usenum is compared with the
    // number of lines.
    r.synword = draw_lines(synword, r.usenum);
    r.psortlevel = row.integer("psortlevel");
    r.wordsplit = row.trimmed("wordsplit");
    // An empty separator would leave no way to part the words of a synonym line, so "=" stands in.
    if (r.wordsplit.isEmpty())
        r.wordsplit = QStringLiteral("=");
    r.imgmark = row.boolean("imgmark");
    r.imgmarkfilename = row.text("imgmarkfilename");
    r.imgwz = row.integer("imgwz");
    r.imgalpha = row.integer("imgalpha");
    r.logow = float(row.value("logow").toDouble());
    r.logoh = float(row.value("logoh").toDouble());
    r.configs = row.text("configs");
    r.imgwzrandom = false;
    JsonValue o;
    if (json_object(r.configs, o))
        JsonFields(o).boolean(QStringLiteral("imgwzrandom"), r.imgwzrandom);
    if (row.failed) {
        r.have = false;
        r.errmsg = QStringLiteral("初始化中间规则出现异常");
    }
}

// Several fields depend on ones read earlier: the reply field on the content field, the referer on
// the login flag, and the FTP mode on the configs JSON. Keep that order when adding columns.
void postrule_load(TRDataPost &r, const QString &id)
{
    sql::Row rec;
    if (!begin_load(r, id, QStringLiteral("select * from rule_post where id=:id"), rec, "发布规则编号无效",
                    "未找到该发布规则", "初始化发布规则出现异常"))
        return;
    Row row(rec);
    r.id = row.integer("id");
    r.name = row.text("name");
    r.URLchk = bare_url_cleared(row.trimmed("URLchk"));
    r.URLpost = bare_url_cleared(row.trimmed("URLpost"));
    r.URLreply = bare_url_cleared(row.trimmed("URLreply"));
    r.replyfield = row.trimmed("replyfield");
    r.isreply = row.boolean("isreply");
    // A NULL or unreadable limit takes the default range rather than 0, which would
    // refuse every title and content.
    r.Len_t_s = std::abs(row.integer("Len_t_s", 0));
    // The sign is dropped, so a stored -200 counts as 200.
    r.Len_t_l = std::abs(row.integer("Len_t_l", 200));
    r.Len_c_s = std::abs(row.integer("Len_c_s", 0));
    r.Len_c_l = std::abs(row.integer("len_c_l", 5000));
    // The four limits are one range: when one of them holds no number, none of them is
    // trusted and the whole range is the default one.
    for (const char *c : {"Len_t_s", "Len_t_l", "Len_c_s", "len_c_l"}) {
        const QVariant v = row.value(c);
        // INT_MIN serves as a default that tells "no number" apart from a real 0. NULL is passed
        // over because each limit already took its own default above. If Len_c_l holds "abc", for
        // example, titles go back to 0..200 as well as content to 0..5000.
        if (!v.isNull() && var_int(v, INT_MIN) == INT_MIN) {
            r.Len_t_s = 0;
            r.Len_t_l = 200;
            r.Len_c_s = 0;
            r.Len_c_l = 5000;
            break;
        }
    }
    r.iscut = row.boolean("iscut");
    r.ptitle = row.trimmed("ptitle");
    r.pcontent = row.trimmed("pcontent");
    r.puser = row.trimmed("puser");
    r.ppsw = row.trimmed("ppsw");
    r.pfiles = row.trimmed("pfiles");
    r.psurl = row.trimmed("psurl");
    r.prlyno = QStringLiteral("replyno");
    // Replies go into the content field when no field of their own is named; pcontent must already
    // be read here.
    if (r.replyfield.isEmpty())
        r.replyfield = r.pcontent;
    r.userlist = row.trimmed("userlist");
    r.accountmod = row.boolean("accountmod");
    r.paralist = row.trimmed("paralist");
    r.paralistvalue = row.trimmed("paralistvalue");
    r.FTP = row.boolean("FTP");
    r.FTPserver = row.trimmed("FTPserver");
    r.FTPport = row.integer("FTPport", 21);
    r.FTPuser = row.trimmed("FTPuser");
    r.FTPpsw = row.trimmed("FTPpsw");
    r.FTPpasv = row.integer("FTPpasv");
    r.ftpproxytype = row.integer("ftpisproxy");
    r.ftpproxyurl = row.trimmed("ftpproxyurl");
    r.ftpproxyport = row.integer("ftpproxyport", 80);
    r.ftpproxyuser = row.trimmed("ftpproxyuser");
    r.ftpproxypwd = row.trimmed("ftpproxypwd");
    // The column codepage holds the charset choice; the record's own codepage is worked out from
    // it two lines down.
    r.charsetcp = row.integer("codepage");
    r.usercodepage = row.text("usercodepage");
    r.codepage = codepage_of(r.charsetcp, r.usercodepage);

    r.TransLang = row.text("TransLang");
    r.TransLang_s.clear();
    r.TransLang_d.clear();
    QString items;
    JsonValue lang;
    if (json_object(r.TransLang, lang))
        JsonFields(lang)
            .text(QStringLiteral("slang"), r.TransLang_s)
            .text(QStringLiteral("dlang"), r.TransLang_d)
            .text(QStringLiteral("items"), items);
    // Without a JSON object in TransLang, items is still empty and the list becomes ",,", which
    // names no item.
    r.TransItems = id_list(items);
    r.TransParas = id_list(row.text("TransParas"));
    r.transmod = row.integer("transmod");
    r.pathfile = row.trimmed("pathfile");
    r.Urlfile = row.trimmed("URLfile");
    r.isloginpost = row.boolean("isloginpost");
    r.postcookies = row.text("postcookies");
    r.postokcode = row.trimmed("postokcode");
    r.postaddurl = row.text("postaddurl");
    // The referer is kept only for rules that post with a login; otherwise it is empty whatever
    // the row holds.
    r.postreferer = r.isloginpost ? row.trimmed("postreferer") : QString();
    r.isubb = row.boolean("isubb");
    r.iscrlf = row.boolean("iscrlf");
    r.ftpdelay = row.integer("ftpdelay");

    r.configs = row.text("configs");
    r.syncookies = r.useftps = r.usesftp = false;
    r.filesubpath.clear();
    JsonValue o;
    if (json_object(r.configs, o)) {
        JsonFields(o)
            .text(QStringLiteral("filesubpath"), r.filesubpath)
            .boolean(QStringLiteral("syncookies"), r.syncookies)
            .boolean(QStringLiteral("useftps"), r.useftps)
            .boolean(QStringLiteral("usesftp"), r.usesftp);
    } else {
        // The older column is asked for only when configs holds no object, so a table without
        // ymupdir fails the load in that case alone.
        r.filesubpath = legacy_subpath(row.integer("ymupdir"), false);
    }
    // FTPS forces passive mode over whatever the FTPpasv column said, so this must follow both
    // reads.
    if (r.useftps)
        r.FTPpasv = 1;
    if (row.failed) {
        r.have = false;
        r.errmsg = QStringLiteral("初始化发布规则出现异常");
    }
}

// Beside the plain columns it settles the log options, the sub-folder template and the delay
// range. Log options and configs each come from JSON, with separate fallbacks when the column
// holds no object.
void plan_load(TRDataPlan &p, const QString &id)
{
    sql::Row rec;
    // The plan reports a query that cannot run as a plan not found.
    if (!begin_load(p, id, QStringLiteral("select * from plan where id=:id"), rec, "方案编号无效", "未找到该方案",
                    "未找到该方案"))
        return;
    Row row(rec);
    p.id = row.integer("id");
    p.name = row.trimmed("name");
    p.rulecj = row.integer("rulecj");
    p.rulemg = row.integer("rulemg");
    p.rulepost = row.integer("rulepost");
    p.deldownfile = row.boolean("deldownfile");
    p.forcepost = row.boolean("forcepost");
    p.delerrfile = row.boolean("delerrfile");
    p.selfchk = row.boolean("selfchk");
    p.chkmode = row.integer("chkmode");
    p.prename = row.trimmed("prename");
    p.filepath = row.trimmed("filepath");
    p.postsort = row.boolean("postsort");
    // The delays stay inside the plan window's range (0 to 99999 seconds): a row from elsewhere may
    // hold any number, and the engine draws the next delay from their difference.
    p.plandelaymin = qBound(0, row.integer("plandelay", 30), 99999);
    p.istime = row.boolean("istime");
    p.autotime = trim32(section_get(QStringLiteral("autotime"), row.text("autotime")));
    p.dayaction = row.integer("dayaction");
    p.postnum = row.integer("postnum");
    p.keepfilename = row.boolean("keepfilename");
    p.samefile = row.integer("samefile", 1);

    const QString defaultlog = app_dir() + QStringLiteral("log");
    JsonValue logs;
    if (json_object(row.text("logs"), logs)) {
        // With an object present, the options start from off and 0, not from the defaults of the
        // other branch: a size limit the object does not give is 0 here but 100 there.
        p.log_use = p.log_datainfo = p.log_datapost = p.log_dataresult = false;
        p.log_type = p.log_maxsize = p.log_cycle = 0;
        p.log_path.clear();
        JsonFields(logs)
            .boolean(QStringLiteral("use"), p.log_use)
            .integer(QStringLiteral("type"), p.log_type)
            .text(QStringLiteral("path"), p.log_path)
            .integer(QStringLiteral("maxsize"), p.log_maxsize)
            .integer(QStringLiteral("cycle"), p.log_cycle)
            .boolean(QStringLiteral("data_info"), p.log_datainfo)
            .boolean(QStringLiteral("data_post"), p.log_datapost)
            .boolean(QStringLiteral("data_result"), p.log_dataresult);
        // A blank path in the JSON takes the same default folder as a row without log options.
        if (is_blank(p.log_path))
            p.log_path = defaultlog;
    } else {
        p.log_use = false;
        p.log_type = 0;
        p.log_path = defaultlog;
        p.log_maxsize = 100;
        p.log_cycle = 2;
        p.log_datainfo = p.log_datapost = p.log_dataresult = false;
    }
    // Not stored in the row: log_open passes this field to planlog_open, which chooses the day's
    // file.
    p.log_currfile.clear();

    p.configs = row.text("configs");
    p.nosaveclist = false;
    p.filesubpath.clear();
    // Starting from the minimum means that, without a JSON object in configs, both ends are equal
    // and the delay is fixed.
    p.plandelaymax = p.plandelaymin;
    JsonValue o;
    if (json_object(p.configs, o)) {
        JsonFields(o)
            .text(QStringLiteral("filesubpath"), p.filesubpath)
            .boolean(QStringLiteral("nosaveclist"), p.nosaveclist)
            .integer(QStringLiteral("plandelaymax"), p.plandelaymax);
    } else {
        // Plans take the backslash form of the template, publishing rules the slash form.
        p.filesubpath = legacy_subpath(row.integer("ymdir"), true);
    }
    // Clamped first, then raised to the minimum, so the difference is never negative: with a
    // minimum of 30, a maximum of 10 becomes 30 and one of 200000 becomes 99999.
    p.plandelaymax = qMax(qBound(0, p.plandelaymax, 99999), p.plandelaymin);
    // Unlike a query that cannot run, a missing column gets its own message instead of "not
    // found".
    if (row.failed) {
        p.have = false;
        p.errmsg = QStringLiteral("初始化方案出现异常");
    }
}
