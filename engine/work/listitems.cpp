// Entries of list pages: one level, or a walk over the lower list levels of the rule.
#include "core/article.h"
#include "core/json.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/random.h"
#include "core/regex.h"
#include "core/runstate.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/url.h"
#include "engine/work/engineglobals.h"
#include "engine/work/listcollect.h"
#include "engine/work/pagefetch.h"
#include <QCoreApplication>
#include <QHash>
#include <algorithm>
#include <vector>

namespace {


// The value of a captured pair; false when the template has no such tag.
bool rowvalue(const Tregrow &row, const QString &name, QString &value)
{
    for (const Tsubpara &p : row) {
        if (p.name.size() == name.size() && p.name.compare(name, Qt::CaseInsensitive) == 0) {
            value = p.value;
            return true;
        }
    }
    value.clear();
    return false;
}

// Links and thumbnails lose every form feed, line break, tab and vertical tab, and the blanks
// around them, as a browser reads an href: a pretty-printed page writes
// <a href="\n    c.html\t">.
QString cleanlink(const QString &s)
{
    const auto isbreak = [](QChar c) { return c == u'\f' || c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v'; };
    if (std::none_of(s.cbegin(), s.cend(), isbreak)) // the usual link: nothing to take out
        return trim32(s);
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!isbreak(c))
            out += c;
    return trim32(out);
}

QString section_block(const QString &name, const QString &value)
{
    return QStringLiteral("<@") + name + QStringLiteral("@>") + value + QStringLiteral("<@/") + name + QStringLiteral("@>");
}

// Where the entries of one list page may lead.
struct PageLinks {
    UrlAgainst against; // against the page's base element, or the page's own address
    QString url;        // the page's own address
    bool local;         // the page is a local file
    PageLinks(const QString &pageurl, const QString &html)
        : against(page_base(pageurl, html)), url(pageurl), local(url_islocal(pageurl))
    {
    }
};

// The address of an entry made absolute against the page it was found on; empty when the entry
// has no address to fetch.  A link of a scheme no transfer of the program speaks ("javascript:",
// "mailto:", "data:", "about:", "tel:" ...) is stored nowhere and sent nowhere, as a browser
// follows none of them to a page.  An entry of a local page must lead to a local file: the
// refusal of anything else is local_feeds_web's, as for every address made from a local page.
QString absolute_url(const QString &url, const PageLinks &page)
{
    const QString address = page.against(url_clean(url));
    if (!url_islocal(address) && !url_isweb(address) && !address.contains(QLatin1String("//")))
        return {};
    if (page.local)
        return local_feeds_web(page.url, address) ? QString() : address;
    return url_isweb(address) ? address : QString();
}

// The names of the extra values and of their blocks.
const QString kItemdata[3] = {QStringLiteral("itemdata1"), QStringLiteral("itemdata2"), QStringLiteral("itemdata3")};
const QString kItemtag[3] = {QStringLiteral("<%itemdata1%>"), QStringLiteral("<%itemdata2%>"),
                             QStringLiteral("<%itemdata3%>")};
const QString kExtra[3] = {QStringLiteral("附加信息1"), QStringLiteral("附加信息2"), QStringLiteral("附加信息3")};

// Row indexes in walking order: page order, from the last (sort 1) or shuffled (sort 2).
QList<int> walk_order(int n, int sort)
{
    QList<int> order;
    order.reserve(n);
    if (sort == 2) {
        // Each draw takes the j-th of the rows not walked yet (counted in page order) and walks
        // it next, as when it was taken out of the list and appended at its end.  A tree of
        // counts finds that row without moving the rest of the list: a page of a hundred
        // thousand links would otherwise be shuffled by moving the list once per link.
        std::vector<int> tree(size_t(n) + 1, 0); // Fenwick tree over the rows not walked
        for (int i = 1; i <= n; ++i) {
            tree[size_t(i)] += 1;
            if (const int up = i + (i & -i); up <= n)
                tree[size_t(up)] += tree[size_t(i)];
        }
        int top = 1;
        while (top <= n / 2)
            top *= 2;
        for (int k = 0; k < n; ++k) {
            if ((k & 0x3ff) == 0)
                pump_events();
            int left = rand_index(n - k) + 1; // the rank among the rows left, from 1
            int at = 0;
            for (int step = top; step > 0; step /= 2) {
                if (at + step <= n && tree[size_t(at + step)] < left) {
                    at += step;
                    left -= tree[size_t(at)];
                }
            }
            order << at; // the row at 1-based position at + 1
            for (int i = at + 1; i <= n; i += i & -i)
                tree[size_t(i)] -= 1;
        }
        return order;
    }
    for (int i = 0; i < n; ++i)
        order << i;
    if (sort == 1)
        std::reverse(order.begin(), order.end());
    return order;
}

// The title length range of the rule, counted in characters: a character beyond the BMP (an
// emoji) counts once, as the user counts it.
bool title_length_ok(const TRDataFile &file, const QString &title)
{
    const qsizetype n = char_count(title);
    return n >= file.datacj.len_t && n <= file.datacj.lentl;
}

// The lines of a keyword or sensitive-word list, split, trimmed and lowered once: a list page of
// many thousand links would otherwise split the list and lower every line and the title again
// for every link.  A line occurs in a text as posci finds it (A-Z without case).
class TitleWords {
public:
    explicit TitleWords(const QString &lines) : none_(lines.isEmpty())
    {
        for (const QString &l : text_lines(lines)) {
            if (is_blank(l))
                continue;
            Word w{l, lowered_az(trim32(l)), false};
            w.letters = std::any_of(w.key.cbegin(), w.key.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; });
            words_.push_back(std::move(w));
        }
    }
    // The keyword test: no lines at all, or one of them occurs in the text.
    bool any(const QString &text) const { return none_ || find(text) != nullptr; }
    // The first line (untrimmed) that occurs in the text; null when none does.
    const QString *find(const QString &text) const
    {
        QString lowered; // made once, for the first line that has letters a-z
        bool made = false;
        for (const Word &w : words_) {
            // A line without letters a-z stands in the lowered text where it stands in the text.
            if (!w.letters) {
                if (text.indexOf(w.key) >= 0)
                    return &w.line;
                continue;
            }
            if (!made) {
                lowered = lowered_az(text);
                made = true;
            }
            if (lowered.indexOf(w.key) >= 0)
                return &w.line;
        }
        return nullptr;
    }

private:
    struct Word {
        QString line, key;
        bool letters;
    };
    std::vector<Word> words_;
    bool none_;
};

// The keyword and sensitive-word lists of a rule's titles, prepared once per list page.
struct TitleTests {
    TitleWords keys, banned;
    explicit TitleTests(const TRDataFile &file) : keys(file.datakey.key_title), banned(file.datakey.mg_title) {}
};

// Title length, keyword and sensitive-word tests of an entry.
bool title_accepted(const TRDataFile &file, const TitleTests &tests, const QString &title, bool lengthtest)
{
    if (lengthtest && !title_length_ok(file, title))
        return false;
    return tests.keys.any(title) && !tests.banned.find(title);
}

// The address of a row from a URL template: every captured tag replaced by its value, the
// link and the thumbnail cleaned first (a raw link that begins with a line break would leave
// nothing but the list page's folder).  link is the row's cleaned link.
QString compose(const QString &templ, const Tregrow &row, const QString &link)
{
    // The usual template, the link alone: the link is the address, unless it holds a tag of
    // its own that the replacements after it would fill in.
    if (is_blank(templ) && !link.contains(QLatin1String("<%")))
        return link;
    QString url = is_blank(templ) ? kFileid : templ;
    for (const Tsubpara &p : row) {
        const bool address = p.name.compare(QLatin1String("fileid"), Qt::CaseInsensitive) == 0 ||
                             p.name.compare(QLatin1String("litpic"), Qt::CaseInsensitive) == 0;
        url = replaceallci(url, QStringLiteral("<%") + p.name + QStringLiteral("%>"), address ? cleanlink(p.value) : p.value);
    }
    return url;
}

bool analyse_firstlevel(TRDataFile &file, const QString &area, Tregpara &rows)
{
    if (area.isEmpty())
        return false;
    info(QStringLiteral("执行：分析列表项"));
    if (posci(kFileid, file.datacj.RLlisttitle) == 0) {
        info(QStringLiteral("错误：列表分析规则中缺少文章地址标记（<%fileid%>）！"), logcolor::red);
        return false;
    }
    rows.clear();
    bool limited = false;
    reg_matchitems(file.datacj.RLlisttitle, area, rows, true, &limited);
    if (limited && !stopflag) {
        info(QStringLiteral("错误：列表分析超出正则表达式引擎的处理上限，请简化列表分析规则！"), logcolor::red);
        return false;
    }
    if (rows.isEmpty()) {
        info(QStringLiteral("错误：列表分析无结果，请检查采集规则-列表设置中的列表分析规则！"), logcolor::red);
        return false;
    }
    return true;
}

int first_limit(const TRDataFile &file, int n)
{
    const int num = file.datacj.getnum;
    return (!file.datacj.getall && num > 0 && num < n) ? num : n;
}

} // namespace

bool matchanyline(const QString &lines, const QString &text) { return TitleWords(lines).any(text); }

bool findline(const QString &lines, const QString &text, QString &line)
{
    const TitleWords words(lines);
    const QString *found = words.find(text);
    line = found ? *found : QString();
    return found != nullptr;
}

int getlistitems(TRDataFile &file, const QString &area, TListItems &items, const QString &html)
{
    Tregpara rows;
    if (!analyse_firstlevel(file, area, rows))
        return 0;
    parselistitem(file, rows, items, html);
    return 1;
}

void parselistitem(TRDataFile &file, const Tregpara &rows, TListItems &items, const QString &html)
{
    const int n = int(rows.size());
    const int limit = first_limit(file, n);
    const PageLinks page(file.listlink, html);
    const TitleTests tests(file);
    for (QStringList *l : {&items.titles, &items.urls, &items.litpics, &items.paras})
        l->reserve(l->size() + limit);
    int accepted = 0;
    for (int idx : walk_order(n, file.datacj.sort)) {
        if (accepted >= limit || stopflag)
            break;
        pump_events();
        const Tregrow &row = rows.at(idx);
        QString v;
        rowvalue(row, QStringLiteral("fileid"), v);
        const QString link = cleanlink(v);
        const bool hastitle = rowvalue(row, QStringLiteral("title"), v);
        QString title = trimwide(v);
        rowvalue(row, QStringLiteral("litpic"), v);
        const QString litpic = cleanlink(v);
        QString paras;
        for (int k = 0; k < 3; ++k)
            if (rowvalue(row, kItemdata[k], v))
                paras += section_block(kExtra[k], v);
        if (hastitle && !title_length_ok(file, title))
            continue;
        if (!hastitle)
            title = link;
        // A row skipped for its title is not resolved: a refused address of it would be a
        // line in the log for a row that was never to be taken.
        if (link.isEmpty() || !title_accepted(file, tests, title, false))
            continue;
        const QString url = absolute_url(compose(file.datacj.Urlfile, row, link), page);
        if (url.isEmpty())
            continue;
        items.titles << title;
        items.urls << url;
        items.litpics << litpic;
        items.paras << paras;
        ++accepted;
    }
}

int getmlistitems(TRDataFile &file, const QString &area, TListItems &items, const QString &html)
{
    Tregpara rows;
    if (!analyse_firstlevel(file, area, rows))
        return 0;
    const int n = int(rows.size());
    const int limit = first_limit(file, n);
    QList<TListRecord> records;
    const PageLinks page(file.listlink, html);
    for (int idx : walk_order(n, file.datacj.sort)) {
        if (int(records.size()) >= limit || stopflag)
            break;
        pump_events();
        const Tregrow &row = rows.at(idx);
        QString v;
        rowvalue(row, QStringLiteral("fileid"), v);
        const QString link = cleanlink(v);
        if (link.isEmpty())
            continue;
        TListRecord r;
        r.link = absolute_url(compose(file.datacj.Urlfile, row, link), page);
        if (r.link.isEmpty())
            continue;
        rowvalue(row, QStringLiteral("title"), v);
        r.title = trimwide(v);
        rowvalue(row, QStringLiteral("litpic"), v);
        r.litpic = cleanlink(v);
        rowvalue(row, QStringLiteral("itemdata1"), r.para1);
        rowvalue(row, QStringLiteral("itemdata2"), r.para2);
        rowvalue(row, QStringLiteral("itemdata3"), r.para3);
        records << r;
    }
    JsonValue levels;
    if (!json_parse(file.datacj.mlistpages, levels) || !levels.isArray() || levels.size() == 0) {
        info(QStringLiteral("错误：没有正确配置多列表页。"), logcolor::red);
        return 0;
    }
    const bool walked = getmlistpage(file, levels, records, items, file.listlink, 0);
    // A lower-level page that fails ends its level, but the entries the walk has already
    // collected from the pages before it are still stored.
    return walked || items.size() > 0 ? 1 : 0;
}

namespace {

// What one level of the walk reads from its entry in the level array.
struct TListLevel {
    QString name, range, fx, urltempl;
    int sort = 0, num = 0;
    bool haslitpic = false;
    bool hasitem[3] = {false, false, false};
};

TListLevel listlevel(const JsonValue &lv)
{
    TListLevel l;
    l.name = json_text(lv, QStringLiteral("name"));
    l.sort = json_int(lv, QStringLiteral("sort"), 0);
    l.num = json_int(lv, QStringLiteral("num"), 0);
    l.range = json_text(lv, QStringLiteral("range"));
    l.fx = json_text(lv, QStringLiteral("fx"));
    l.urltempl = json_text(lv, QStringLiteral("url"));
    l.haslitpic = posci(QStringLiteral("<%litpic%>"), l.fx) > 0;
    for (int k = 0; k < 3; ++k)
        l.hasitem[k] = posci(kItemtag[k], l.fx) > 0;
    return l;
}

// How one record of a level came out.
enum class RecordEnd {
    Next,      // go on with the next record of this level
    LevelEnds, // the level ends now and answers what it had
    LevelTrue, // the level ends now and answers true
};

// One record of a level: its page fetched and analysed into the records of the next level.
RecordEnd walk_record(TRDataFile &file, const TListLevel &lv, const TListRecord &rec, const QString &referer, bool last,
                      QList<TListRecord> &next)
{
    if (is_blank(lv.fx)) {
        info(QStringLiteral("错误：多列表页面[") + lv.name + QStringLiteral("]缺少列表分析规则。"), logcolor::red);
        return RecordEnd::LevelEnds;
    }
    if (posci(kFileid, lv.fx) == 0) {
        info(QStringLiteral("错误：多列表页面[") + lv.name + QStringLiteral("]列表分析规则中缺少页面地址标记（") + kFileid +
                 QStringLiteral("）！"),
             logcolor::red);
        return RecordEnd::LevelEnds;
    }
    QString html;
    getsublisthtml(file, referer, rec.link, html);
    if (html.isEmpty()) {
        ++failcount;
        info(QStringLiteral("状态：未获得多列表页面内容"));
        return RecordEnd::LevelEnds;
    }
    info(QStringLiteral("执行：分析列表区域"));
    QString area = html;
    if (!is_blank(lv.range)) {
        bool limited = false;
        area = listarea_cut(lv.range, html, &limited);
        if (limited && !stopflag) {
            info(QStringLiteral("错误：多列表页面[") + lv.name + QStringLiteral("]列表区域分析超出正则表达式引擎的处理上限！"),
                 logcolor::red);
            return RecordEnd::LevelEnds;
        }
        if (area.isEmpty()) {
            info(QStringLiteral("提示：列表区域分析无结果，请检查多列表页面[") + lv.name + QStringLiteral("]的列表区域规则！"),
                 logcolor::green);
            return RecordEnd::LevelTrue;
        }
    }
    info(QStringLiteral("执行：分析列表项"));
    Tregpara rows;
    bool limited = false;
    reg_matchitems(lv.fx, area, rows, true, &limited);
    if (limited && !stopflag) {
        info(QStringLiteral("错误：多列表页面[") + lv.name + QStringLiteral("]列表分析超出正则表达式引擎的处理上限！"),
             logcolor::red);
        return RecordEnd::LevelEnds;
    }
    if (rows.isEmpty()) {
        info(QStringLiteral("提示：列表分析无结果，请检查多列表页面[") + lv.name + QStringLiteral("]的列表分析规则！"),
             logcolor::green);
        return RecordEnd::LevelTrue;
    }
    const int n = int(rows.size());
    const int limit = (lv.num > 0 && lv.num < n) ? lv.num : n;
    const PageLinks page(rec.link, html);
    const TitleTests tests(file);
    for (int idx : walk_order(n, lv.sort)) {
        if (int(next.size()) >= limit || stopflag)
            break;
        pump_events();
        const Tregrow &row = rows.at(idx);
        QString v;
        rowvalue(row, QStringLiteral("fileid"), v);
        const QString link = cleanlink(v);
        if (link.isEmpty())
            continue;
        TListRecord r;
        rowvalue(row, QStringLiteral("title"), v);
        r.title = rec.title + QLatin1Char(' ') + trimwide(v);
        rowvalue(row, QStringLiteral("litpic"), v);
        r.litpic = lv.haslitpic ? cleanlink(v) : rec.litpic;
        QString paras[3] = {rec.para1, rec.para2, rec.para3};
        for (int k = 0; k < 3; ++k)
            if (lv.hasitem[k])
                rowvalue(row, kItemdata[k], paras[k]);
        r.para1 = paras[0];
        r.para2 = paras[1];
        r.para3 = paras[2];
        QString addr = is_blank(lv.urltempl) ? kFileid : lv.urltempl;
        addr = replaceallci(addr, kFileid, link);
        for (int k = 0; k < 3; ++k)
            addr = replaceallci(addr, kItemtag[k], paras[k]);
        if (last && !title_accepted(file, tests, r.title, true))
            continue;
        r.link = absolute_url(addr, page);
        if (r.link.isEmpty())
            continue;
        next << r;
    }
    return RecordEnd::Next;
}

} // namespace

// The walk goes depth first: every record of a level is followed down through the levels below
// before the level's next record.  A rule may hold any number of levels (a pasted or imported
// rule text thousands deep), so the levels in progress are kept on a list of their own instead
// of the call stack; each keeps its records, the next one to walk, its referer and its answer.
bool getmlistpage(TRDataFile &file, const JsonValue &levels, const QList<TListRecord> &records, TListItems &items,
                  const QString &referer, int level)
{
    struct Frame {
        int level;
        QList<TListRecord> records;
        qsizetype at = 0;
        QString referer;
        bool result = false;
    };
    const int count = int(levels.size());
    if (level < 0 || level >= count)
        return false;
    QHash<int, TListLevel> parsed; // the levels' entries, read once each
    const auto levelof = [&](int l) -> const TListLevel & {
        auto it = parsed.find(l);
        if (it == parsed.end())
            it = parsed.insert(l, listlevel(levels.at(l)));
        return *it;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{level, records, 0, referer, false});
    bool answer = false;
    while (!stack.empty()) {
        Frame &f = stack.back();
        const auto finish = [&](bool result) {
            answer = result;
            stack.pop_back();
            if (!stack.empty())
                stack.back().result = answer; // the level above takes its record's answer
        };
        if (f.at >= f.records.size()) {
            finish(f.result);
            continue;
        }
        const TListRecord rec = f.records.at(f.at++);
        pump_events();
        if (stopflag) {
            finish(f.result);
            continue;
        }
        const bool last = f.level + 1 >= count;
        QList<TListRecord> next;
        const RecordEnd end = walk_record(file, levelof(f.level), rec, f.referer, last, next);
        if (end == RecordEnd::LevelEnds) {
            finish(f.result);
            continue;
        }
        if (end == RecordEnd::LevelTrue) {
            finish(true);
            continue;
        }
        if (last) {
            for (const TListRecord &r : next) {
                if (r.link.isEmpty())
                    continue;
                items.urls << r.link;
                items.titles << r.title;
                items.litpics << r.litpic;
                items.paras << section_block(kExtra[0], r.para1) + section_block(kExtra[1], r.para2) +
                                   section_block(kExtra[2], r.para3);
            }
            f.result = true;
        } else {
            const int below = f.level + 1;
            stack.push_back(Frame{below, std::move(next), 0, rec.link, false}); // f is not used after this
        }
    }
    return answer;
}
