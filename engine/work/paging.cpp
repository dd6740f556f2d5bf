/*
 * Gathers the further pages of an article and appends what the paged items find there to their
 * values. getsubpages keeps a list of addresses whose entry 0 is the page at subpageindex, so
 * entry i is fetched with entry i - 1 as referer. In mode 1 the list grows while it is walked, as
 * the links of the page just read join it before the next fetch. In mode 2 the list is counted out
 * first and then walked until a page is missing, invalid or the last. stopflag decides the return
 * value after either walk.
 */
#include "engine/work/paging.h"
#include "core/cleanuptags.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/regex.h"
#include "core/runstate.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/url.h"
#include "engine/work/pagefetch.h"
#include <QCoreApplication>
#include <QSet>

namespace {

// The most pages of an article in either mode: the rule editor's upper bound of the page count.
constexpr int kMostPages = 2000;

void too_many_pages() { info(QStringLiteral("提示：分页数量已超过上限，更多将忽略"), logcolor::green); }

void fault(const QString &error, const QString &hint)
{
    info(error, logcolor::red);
    info(hint, logcolor::green);
}
void fx_block(const QString &head, const QString &text)
{
    addlog(LogView::codeview_fx, head, logcolor::blue);
    addlog(LogView::codeview_fx, text, logcolor::black);
    addlog(LogView::codeview_fx, log_separator(), logcolor::green);
}

bool has_tag(const QString &text, const QString &tag) { return text.contains(tag, Qt::CaseInsensitive); }

bool holds_ci(const QStringList &list, const QString &s)
{
    for (const QString &e : list)
        if (e.compare(s, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The rule's test of a page against a code: present and valid 1, or absent and valid 0.  Like
// every containment test of the rules, it ignores the case of A-Z.
bool code_says(const QString &page, const QString &code, int valid)
{
    // posci counts from 1, so 0 means the code is absent.
    const bool present = posci(code, page) > 0;
    // A valid other than 0 or 1 makes the test false whether or not the code is there.
    return present ? valid == 1 : valid == 0;
}

bool is_lastpage(const TRDataCj &cj, const QString &page)
{
    // Without an end code no page counts as the last, and the walk ends by its other conditions.
    return !cj.subpageendcode.isEmpty() && code_says(page, cj.subpageendcode, cj.spendcodevalid);
}

// The paged items take their values from one further page.
void take_values(TRDataFile &file, const QString &page)
{
    for (TRParaItem &item : file.userparas) {
        if (!item.issp || !has_tag(item.rule, kAreaMark))
            continue;
        QString pattern = item.rule;
        content_pattern(pattern);
        // A global item takes all its matches on the page, joined with the page separator; another
        // item takes the first match.
        const QString v = item.isglobal ? reg_joinall(pattern, page, kPageSep, true) : reg_first(pattern, page, true);
        if (v.isEmpty())
            continue;
        // With "A" stored and "B" found, the value becomes "A#-^-##-0-#B"; with nothing stored it
        // becomes "#-^-#B". A page without a match was skipped above and leaves no separators
        // behind.
        item.value += item.value.isEmpty() ? kVersionSep + v : kVersionSep + kPageSep + v;
    }
}

QString padded(qint64 n, qsizetype width)
{
    // Zeros fill the number up to width and longer numbers are never cut: 7 with width 3 gives
    // "007", 1000 with width 3 stays "1000".
    QString s = QString::number(n);
    if (s.size() < width)
        s.prepend(QString(width - s.size(), QLatin1Char('0')));
    return s;
}

// A blank area rule is allowed and means the whole page is searched; a blank address template
// means the links are used as found. The link rule alone is required.
bool mode1_checks(const TRDataCj &cj)
{
    if (!is_blank(cj.RLpage) && !has_tag(cj.RLpage, kAreaMark)) {
        fault(QStringLiteral("错误：数据分页-采集方式中分页区域规则无效"),
              QStringLiteral("提示：请检查采集规则-数据分页-采集方式中的分页区域规则"));
        return false;
    }
    if (is_blank(cj.RLpageurl) || !has_tag(cj.RLpageurl, kFileid)) {
        fault(QStringLiteral("错误：数据分页-采集方式中分页链接规则未填或无效"),
              QStringLiteral("提示：请检查采集规则-数据分页-采集方式中的分页链接规则"));
        return false;
    }
    if (!is_blank(cj.URLpage) && !has_tag(cj.URLpage, kFileid)) {
        fault(QStringLiteral("错误：数据分页-采集方式中分页网址合成无效"),
              QStringLiteral("提示：请检查采集规则-数据分页-采集方式中的分页网址合成栏"));
        return false;
    }
    return true;
}

// All four fields are required here. Whether start and end are numbers is tested later, in
// getpageurls.
bool mode2_checks(const TRDataCj &cj)
{
    if (is_blank(cj.subpageRL2) || !has_tag(cj.subpageRL2, kFileid)) {
        fault(QStringLiteral("错误：数据分页-逻辑方式中当前网址分解规则未填或无效"),
              QStringLiteral("提示：请检查采集规则-数据分页-逻辑方式中的当前网址分解栏"));
        return false;
    }
    if (cj.subpagestart.isEmpty()) {
        fault(QStringLiteral("错误：数据分页-逻辑方式中分页增量起始编号未填"),
              QStringLiteral("提示：请检查采集规则-数据分页-逻辑方式中的分页增量起始编号栏"));
        return false;
    }
    if (cj.subpageend.isEmpty()) {
        fault(QStringLiteral("错误：数据分页-逻辑方式中分页增量结束编号未填"),
              QStringLiteral("提示：请检查采集规则-数据分页-逻辑方式中的分页增量结束编号栏"));
        return false;
    }
    if (cj.subpageurl2.isEmpty() || !has_tag(cj.subpageurl2, kFileid)) {
        fault(QStringLiteral("错误：数据分页-逻辑方式中分页网址合成规则未填或无效"),
              QStringLiteral("提示：请检查采集规则-数据分页-逻辑方式中的分页网址合成栏"));
        return false;
    }
    return true;
}

} // namespace

bool getsubpages(TRDataFile &file)
{
    const TRDataCj &cj = file.datacj;
    const int index = file.subpageindex;
    // No paging mode, or an index without a page, is no error: there is nothing to add and the
    // article goes on.
    if ((cj.subpageflag != 1 && cj.subpageflag != 2) || index < 0 || index >= file.Htmls.size())
        return true;
    // The first page may already carry the end code, and then no address is built or fetched.
    if (cj.subpageflag == 2 && is_lastpage(cj, file.Htmls[index]))
        return true;
    // value() gives an empty string where the link list is shorter than the page list.
    QStringList addresses{file.HtmlsLink.value(index)};

    if (cj.subpageflag == 1) {
        if (!mode1_checks(cj))
            return false;
        // The page whose links are read next; it moves on with each page fetched.
        QString current = file.Htmls[index];
        // A pasted rule may ask for any number of pages, and a site can link page after page
        // without end.
        for (int i = 1; i < cj.subpagemax; ++i) {
            // Pending events run first, so a stop raised by one of them is seen by the test that
            // follows.
            QCoreApplication::processEvents();
            if (run_stopped(stopflag))
                return false;
            if (i >= kMostPages) {
                too_many_pages();
                break;
            }
            getpagelinks(file, current, addresses);
            // Entry i is the next page to fetch. If the first page linked three pages, the list
            // has four entries, and the walk continues to entry 3 even when the pages between add
            // no new link.
            if (addresses.size() <= i)
                break;
            QString page;
            getpagehtml(file, addresses[i], addresses[i - 1], page);
            // An empty page stands for a failed fetch as well as a stop. Either ends the walk, and
            // stopflag tells them apart in the return value: values already taken stay in the
            // items.
            if (page.isEmpty())
                break;
            current = page;
            take_values(file, page);
        }
        return !stopflag;
    }

    if (!mode2_checks(cj))
        return false;
    // When the addresses cannot be built, the list keeps its single entry, the loop below does not
    // run and the article goes on without further pages.
    getpageurls(file, addresses);
    for (qsizetype i = 1; i < addresses.size(); ++i) {
        QCoreApplication::processEvents();
        if (run_stopped(stopflag))
            return false;
        QString page;
        getpagehtml(file, addresses[i], addresses[i - 1], page);
        if (page.isEmpty())
            break;
        // The validity test comes before the values are taken, so an invalid page adds nothing;
        // the end code is tested after, so the last page still adds its values.
        if (!code_says(page, cj.subpagecode, cj.spcodevalid)) {
            info(QStringLiteral("提示：非有效分页"));
            break;
        }
        take_values(file, page);
        if (is_lastpage(cj, page)) {
            info(QStringLiteral("提示：已到达尾页"));
            break;
        }
    }
    return !stopflag;
}

void getpagelinks(TRDataFile &file, const QString &page, QStringList &addresses)
{
    const TRDataCj &cj = file.datacj;
    QString area = page;
    if (!is_blank(cj.RLpage)) {
        area = reg_first(rule_pattern(cj.RLpage, kAreaMark, false), page, true);
        if (is_blank(area)) {
            info(QStringLiteral("提示：数据分页-分析分页区域无匹配"));
            return;
        }
        fx_block(QStringLiteral(">>分页区域分析结果："), area);
    }
    const QString links =
        reg_joinall(rule_pattern(cj.RLpageurl, kFileid, false), area, QStringLiteral("\r\n"), true);
    if (links.isEmpty()) {
        info(QStringLiteral("提示：数据分页-分析分页链接无匹配"));
        return;
    }
    fx_block(QStringLiteral(">>分页链接分析结果："), links);
    // Links are made absolute against entry 0, also when page is a later one.
    const QString first = addresses.value(0);
    const QStringList found = links.split(QStringLiteral("\r\n"));
    // The addresses met so far, case folded: a page may carry tens of thousands of links, and
    // a search of the whole list for each of them would hold the window for minutes.
    QSet<QString> known;
    known.reserve(addresses.size() + found.size());
    for (const QString &a : std::as_const(addresses))
        known.insert(a.toCaseFolded());
    for (qsizetype i = 0; i < found.size(); ++i) {
        // The template takes the link in place of its kFileid mark: "show?p=" followed by the mark
        // and a found "3" gives "show?p=3".
        QString address = is_blank(cj.URLpage) ? found[i] : replaceallci(cj.URLpage, kFileid, found[i]);
        // Data items are filled in before the two removals below, which clear the tags that are
        // still left.
        address = tag_dataitems(file, address, int(i));
        address = reg_replace(address, QStringLiteral("<%[\\s\\S]*?%>"), QString(), false);
        address = reg_replace(address, QStringLiteral("<\\[[\\s\\S]*?\\]>"), QString(), false);
        address = trim32(url_clean(address));
        if (address.isEmpty())
            continue;
        address = url_against(first, address);
        if (local_feeds_web(first, address))
            continue;
        // The folded form serves the comparison alone; the address is stored in the case it was
        // found in.
        const QString key = address.toCaseFolded();
        if (!known.contains(key)) {
            known.insert(key);
            addresses << address;
        }
    }
}

void getpageurls(TRDataFile &file, QStringList &addresses)
{
    const TRDataCj &cj = file.datacj;
    // The part of the first address that the counted addresses share, cut out by the rule.
    const QString part =
        addresses.isEmpty() ? QString() : reg_first(rule_pattern(cj.subpageRL2, kFileid, true), addresses[0], true);
    if (is_blank(part)) {
        info(QStringLiteral("警告：分页网址分解结果为空！"), logcolor::purple);
        return;
    }
    fx_block(QStringLiteral(">>分页网址分解结果："), part);
    bool ok = false;
    const qint64 start = cj.subpagestart.toLongLong(&ok);
    if (!ok) {
        info(QStringLiteral("错误：数据分页-逻辑方式中分页增量起始编号必须为数字"), logcolor::red);
        return;
    }
    const qint64 end = cj.subpageend.toLongLong(&ok);
    if (!ok) {
        info(QStringLiteral("错误：数据分页-逻辑方式中分页增量结束编号必须为数字"), logcolor::red);
        return;
    }
    const qint64 lower = qMin(start, end), upper = qMax(start, end);
    const qint64 step = cj.subpagestep;
    // The "<%step%>" tag has to survive until the loop, so only leftover "<[...]>" tags are
    // removed here. The template is made absolute once, before counting.
    QString templ = replaceallci(cj.subpageurl2, kFileid, part);
    templ = tag_dataitems(file, templ, 0);
    templ = reg_replace(templ, QStringLiteral("<\\[[\\s\\S]*?\\]>"), QString(), false);
    templ = url_against(addresses[0], templ);
    if (local_feeds_web(addresses[0], templ))
        return;

    // The counter is kept as text beside n, so the first address uses the start exactly as
    // written, leading zeros included.
    QString counter = cj.subpagestart;
    qint64 n = start;
    // From "1" to "10" with step 4 the counters are 1, 5 and 9; 13 is out of range. Counting down
    // from "10" to "01" with step 4 gives "10", "06" and "02", padded to the width of the end
    // text. With a step of 0 or below, n does not get past the start, and the range test ends the
    // loop after one address.
    for (;;) {
        const QString address = trim32(url_clean(replaceallci(templ, QStringLiteral("<%step%>"), counter)));
        if (!holds_ci(addresses, address))
            addresses << address;
        if (counter == cj.subpageend)
            break;
        // A step past the largest or smallest number leaves the range as any step past its end.
        if (start < end) {
            if (__builtin_add_overflow(n, step, &n))
                break;
            counter = padded(n, cj.subpagestart.size());
        } else if (start > end) {
            if (__builtin_sub_overflow(n, step, &n))
                break;
            counter = padded(n, cj.subpageend.size());
        }
        // Entry 0 is the article itself, so the list may hold kMostPages counted addresses besides
        // it.
        if (addresses.size() > kMostPages) {
            too_many_pages();
            break;
        }
        QCoreApplication::processEvents();
        if (!(n > lower && n < upper))
            break;
    }
    fx_block(QStringLiteral(">>分页网址合成结果:"), addresses.join(QStringLiteral("\r\n")));
}

void getpagehtml(TRDataFile &file, const QString &address, const QString &referer, QString &page)
{
    page.clear();
    QString finalurl;
    // The message is passed as beforepass, so it appears once for each pass and not for each
    // attempt.
    const FetchOutcome r = rule_fetchpage(file.datacj, address, referer, finalurl, page, [&] {
        info(QStringLiteral("执行：开始采集分页： ") + address);
    });
    if (r == FetchOutcome::stopped) {
        page.clear();
        return;
    }
    if (r == FetchOutcome::failed) {
        page.clear();
        // A failure while workflag is off is turned into a stop, which makes getsubpages return
        // false; otherwise it just ends the paging.
        if (workflag) {
            if (!net_proxyrefused) // the proxy's refusal was said by the transfer
                info(QStringLiteral("提示：未访问到分页网址，请检查分页网址是否正确"));
        }
        else
            stopflag = true;
        return;
    }
    const bool mode1 = file.datacj.subpageflag == 1;
    // Mode 2 shows even an empty page in the source view; mode 1 reports it with the message below
    // instead.
    if (!mode1 || !page.isEmpty()) {
        addlog(LogView::codeview, QStringLiteral(">>分页") + address + QStringLiteral("源文件:"), logcolor::blue);
        addlog(LogView::codeview, page, logcolor::black);
        addlog(LogView::codeview, log_separator(), logcolor::green);
        info(QStringLiteral("状态：分页采集完成"));
    }
    if (mode1 && page.isEmpty())
        info(QStringLiteral("提示：未取得分页网页源码"));
}
