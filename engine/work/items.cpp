/*
 * Turns the rules of an article's data items into finished values and decides whether the article
 * may go on. A value is extracted from its collection page, run through a first cleanup group,
 * repaired, optionally rewritten, tested for keywords where it is the title or content, trimmed,
 * translated and cut, then run through a second cleanup group. worktitle leaves its result in
 * file.title, which chkrepeat puts into the duplicate query and workparas copies into the title
 * item, so the title has to be worked first. A stop can end chkrepeat and workparas early.
 */
#include "engine/work/items.h"
#include "core/net/trust.h"
#include "core/cleanuptags.h"
#include "core/entities.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/pinyin.h"
#include "core/regex.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/translate.h"
#include "core/url.h"
#include "engine/rewrite.h"
#include "engine/work/cleanup.h"
#include "engine/work/listcollect.h"
#include "engine/work/pagefetch.h"
#include "engine/work/paging.h"
#include <QCoreApplication>
#include <QLocale>

namespace {

// Items are recognised by comparing their titles exactly with these names; an item called anything
// else gets no special handling.
const QString kTitle = QStringLiteral("标题");
const QString kContent = QStringLiteral("正文");
const QString kThumb = QStringLiteral("缩略图");
const QString kLink = QStringLiteral("文章网址");
const QString kEmptyResult = QStringLiteral("结果为空值或无匹配，请检查数据项采集规则\r\n");

void logstep(const QString &name, const QString &label, const QString &value)
{
    addlog(LogView::codeview_fx, QStringLiteral(">>") + name + label, logcolor::blue);
    addlog(LogView::codeview_fx, value, logcolor::black);
}

// The value an item's rule gives on its collection page; a rule without "<%content%>" is a
// constant with its tags removed.
QString extract(const TRDataFile &file, const TRParaItem &item)
{
    if (posci(kAreaMark, item.rule) > 0) {
        QString pattern = item.rule;
        content_pattern(pattern);
        const QString page = file.Htmls.value(item.pageindex);
        // A global item takes all its matches joined by the page separator, so matches A and B
        // become "A#-0-#B" and later steps see two pages.
        return item.isglobal ? reg_joinall(pattern, page, kPageSep, true) : reg_first(pattern, page, true);
    }
    // The match is lazy, so "a<%x%>b<%y%>c" becomes "abc"; a greedy one would swallow the b as
    // well.
    return reg_replace(item.rule, QStringLiteral("<\\%[\\s\\S]*?\\%>"), QString(), false);
}

bool translate_value(const TRDataFile &file, QString &value)
{
    return trans_post(file.datapost, file.datacj.accessdelay, value);
}

bool rewrite_wanted(const TRDataFile &file, const TRParaItem &item)
{
    // The item's own switch is not enough: without synonyms and with psortlevel at 0 the rewrite
    // and its log entry are skipped.
    return item.isfake && (!file.datakey.synword.isEmpty() || file.datakey.psortlevel > 0);
}

QString rewrite(const TRDataFile &file, const QString &value)
{
    return dosynword(value, file.datakey.synword, file.datakey.wordsplit, file.datakey.psortlevel);
}

void cleanup(const TRDataFile &file, const QString &group, const QString &label, const QString &name, QString &value)
{
    // Without a group the value stays as it is and nothing is logged. With one, it becomes
    // whatever applyzl leaves in result, which may be empty, so callers test for emptiness
    // afterwards.
    if (group.isEmpty())
        return;
    QString result;
    applyzl(file.datacj.zhengliitem, value, group, result, file);
    value = result;
    logstep(name, label, value);
}

// Translation (when the publishing rule lists the item), pinyin, cut and case.  False when the
// translation failed (logged by the translator): the value is then empty, for the item's own
// checks, and the caller fails the article where they let it through.
bool finish_value(const TRDataFile &file, const TRParaItem &item, QString &value)
{
    const TRDataPost &post = file.datapost;
    bool translated = true;
    // The commas make whole names match: in the list ",ab,cd," the item "ab" is found and "a" is
    // not. The list therefore needs a comma at both ends too.
    if (!post.TransLang_s.isEmpty() &&
        post.TransItems.contains(QLatin1Char(',') + item.title + QLatin1Char(','), Qt::CaseInsensitive)) {
        translated = translate_value(file, value);
        logstep(item.title, QStringLiteral("翻译结果："), value);
    }
    if (item.istopy) {
        value = topinyin(value);
        logstep(item.title, QStringLiteral("汉字转拼音："), value);
    }
    // The cut comes after translation and pinyin, so cutlen limits the text they produced and not
    // the text that was collected.
    if (item.cutlen > 0) {
        value = char_left(value, item.cutlen);
        logstep(item.title, QStringLiteral("数据项截取结果："), value);
    }
    // Values other than 1 and 2 leave the case alone. The system locale's rules apply, so results
    // may differ between machines.
    if (item.charcase == 1)
        value = QLocale::system().toLower(value);
    else if (item.charcase == 2)
        value = QLocale::system().toUpper(value);
    return translated;
}

// The pointer leads into file.userparas and holds only while that list is not resized. Where two
// items share a title, the first one is returned.
TRParaItem *find_item(TRDataFile &file, const QString &name)
{
    for (TRParaItem &item : file.userparas)
        if (item.title == name)
            return &item;
    return nullptr;
}

void empty_title_hint()
{
    info(QStringLiteral("错误：标题无内容"), logcolor::red);
    info(QStringLiteral("提示：请检查并修改采集配置-数据项设置中标题数据项的采集规则或关联整理组"), logcolor::green);
}

} // namespace

int worktitle(TRDataFile &file)
{
    // The steps below change a local copy; the item and the article are written only on success,
    // so a refused title leaves both as they were.
    TRParaItem *item = find_item(file, kTitle);
    if (!item) {
        info(QStringLiteral("错误：缺少标题数据项"), logcolor::red);
        return 1;
    }
    QString value;
    bool translated = true;
    if (!is_blank(item->rule)) {
        info(QStringLiteral("状态：更新文章标题"));
        value = extract(file, *item);
        addlog(LogView::codeview_fx, QStringLiteral(">>标题数据项分析结果"), logcolor::blue);
        if (is_blank(value))
            addlog(LogView::codeview_fx, kEmptyResult, logcolor::green);
        else
            addlog(LogView::codeview_fx, value, logcolor::black);
    } else {
        // Without a rule the title the article already carries is used, and it still passes all
        // the cleanup and checks below.
        value = file.title;
        info(QStringLiteral("状态：沿用列表标题"));
    }
    cleanup(file, item->zlgroup, QStringLiteral("数据项前置整理结果："), kTitle, value);

    if (!is_blank(value)) {
        if (item->isdecode)
            value = escape_decode(value);
        // The base is the address of the page the value was extracted from, under the same
        // pageindex, so relative links resolve against that page.
        links_fix(file.HtmlsLink.value(item->pageindex), value, file.datacj.urlattr, file.datacj.ljxzlw);
        logstep(kTitle, QStringLiteral("数据项修正结果："), value);
        if (rewrite_wanted(file, *item)) {
            value = rewrite(file, value);
            logstep(kTitle, QStringLiteral("数据项伪原创结果："), value);
        }
        // The words are tested after rewriting but before translation, so the lists must be in the
        // language of the source. A title that both lacks a keyword and holds a sensitive word
        // gives 1, since this test comes first.
        if (!matchanyline(file.datakey.key_title, value)) {
            info(QStringLiteral("状态：标题无关键词"), logcolor::green);
            return 1;
        }
        QString word;
        if (findline(file.datakey.mg_title, value, word)) {
            info(QStringLiteral("状态：标题有敏感词 “") + word + QStringLiteral("”"), logcolor::green);
            return 2;
        }
        if (item->istotrim) {
            value = trimwide(value);
            // Trimming the ends does not reach spaces beside an inner separator: "a #-0-# b"
            // becomes "a#-0-#b" only here.
            if (value.contains(kPageSep))
                value = reg_replace(value, QStringLiteral("[\\s　]*#-0-#[\\s　]*"), kPageSep, false);
        }
        value = sep_strip(value);
        if (!is_blank(value))
            translated = finish_value(file, *item, value);
    }
    // This group also runs on a blank value, so the test for a forbidden empty title has to wait
    // until after it.
    cleanup(file, item->hzlgroup, QStringLiteral("数据项后置整理结果："), kTitle, value);

    if (value.isEmpty() && item->isnonull) {
        info(QStringLiteral("错误：有不允许空值的数据项 [标题] 整理结果为空"), logcolor::red);
        return 1;
    }
    const TRDataPost &post = file.datapost;
    // Both bounds are allowed lengths: with a range of 5 to 30, titles of 5 and 30 characters
    // pass, 4 and 31 fail. With iscut set the range is not tested here, and chkrepeat tests the
    // lower bound.
    if (!post.iscut && (char_count(value) < post.Len_t_s || char_count(value) > post.Len_t_l)) {
        if (!value.isEmpty()) {
            info(QStringLiteral("错误：标题字数大于或小于发布设置"), logcolor::red);
            info(QStringLiteral("提示：1.请检查发布规则-基本设置中的标题字数范围设置"), logcolor::green);
            info(QStringLiteral("提示：2.请参考信息栏-分析数据窗内容检查采集规则-数据项设置中的标题数据项采集规则以及它的关联整理组"),
                 logcolor::green);
        } else {
            empty_title_hint();
        }
        return 1;
    }
    // Nothing untranslated goes on, also where no check refused the empty title.
    if (!translated)
        return 1;
    item->value = value;
    file.title = value;
    file.listtitle = value;
    return 0;
}

bool chkrepeat(TRDataFile &file)
{
    // A reference, so the cookies stored after the check stay in the article's publishing rule.
    TRDataPost &post = file.datapost;
    QString title = file.title;
    if (!post.TransLang_s.isEmpty() &&
        post.TransParas.contains(QLatin1Char(',') + post.ptitle + QLatin1Char(','), Qt::CaseInsensitive)) {
        // A failed translation leaves the title empty, which the length range then refuses (and
        // the check fails the article where the range lets an empty title through).
        const bool translated = translate_value(file, title);
        addblankline(LogView::codeview_fx);
        addlog(LogView::codeview_fx, QStringLiteral(">>标题翻译结果："), logcolor::blue);
        addlog(LogView::codeview_fx, title, logcolor::black);
        addblankline(LogView::codeview_fx);
        // The lower bound counts the trimmed title, so outer spaces cannot make up the length,
        // while the upper bound counts the title as it stands.
        if (!post.iscut && (char_count(trim32(title)) < post.Len_t_s || char_count(title) > post.Len_t_l)) {
            info(QStringLiteral("错误：翻译后的标题字数大于或小于发布设置"), logcolor::red);
            info(QStringLiteral("提示：请检查发布规则-基本设置中的标题字数范围设置或查看信息栏-采集源码了解翻译信息"),
                 logcolor::green);
            file.errflag = 3;
            return false;
        }
        if (!translated) {
            file.errflag = 3;
            return false;
        }
    }
    // Stored before the site is asked, so the article keeps the translated title even when the
    // check then returns false.
    file.title = title;

    if (post.iscut && char_count(trim32(title)) < post.Len_t_s) {
        if (!is_blank(title)) {
            info(QStringLiteral("错误：标题字数小于发布设置"), logcolor::red);
            info(QStringLiteral("提示：1.请检查发布规则-基本设置中的标题字数范围设置或查看信息栏-采集源码了解翻译信息"),
                 logcolor::green);
            info(QStringLiteral("提示：2.请查看信息栏-分析数据了解标题采集情况，以确认采集配置标题数据项设置正确"),
                 logcolor::green);
            info(QStringLiteral("提示：3.请查看信息栏-发送代码了解标题参数情况，以确认发布配置标题参数设置正确"),
                 logcolor::green);
        } else {
            empty_title_hint();
        }
        file.errflag = 3;
        return false;
    }

    info(QStringLiteral("执行：检查文章重复"));
    // An empty address or a bare scheme means that no check is set up, and the article counts as
    // new.
    if (post.URLchk.isEmpty() || post.URLchk.compare(QLatin1String("http://"), Qt::CaseInsensitive) == 0)
        return true;

    // Has to be undone before the query is split at "&"; otherwise "a=1&amp;b=2" would yield a
    // parameter named "amp;b".
    QString address = replaceallci(post.URLchk, QStringLiteral("&amp;"), QStringLiteral("&"));
    // A title the code page cannot hold would be asked about as another title ("?" in its
    // place): the check cannot be made.
    bool encodable = true;
    const QString encoded = form_encode(title, post.codepage, &encodable);
    if (!encodable) {
        info(QStringLiteral("状态：检查参数编码转换失败"));
        file.errflag = 4;
        return false;
    }
    addlog(LogView::codeview_post, QStringLiteral(">>检查参数项："), logcolor::green);
    QString postdata;
    // The log shows the readable title, while the request gets the encoded one, so an "&" inside a
    // title cannot start a new parameter. The address keeps its query, and url_post is handed the
    // parameters in both places. Without a "?" the post data stays empty.
    if (address.contains(QLatin1Char('?'))) {
        const QString query = url_query(address);
        for (const QString &param : query.split(QLatin1Char('&')))
            addlog(LogView::codeview_post, replaceallci(param, QStringLiteral("<%title%>"), title), logcolor::black);
        postdata = query_encode(replaceallci(query, QStringLiteral("<%title%>"), encoded), post.codepage);
    }
    address = replaceallci(address, QStringLiteral("<%title%>"), encoded);
    addblankline(LogView::codeview_post);
    addlog(LogView::codeview_result, QStringLiteral(">>检查返回信息："), logcolor::green);

    // Only a simulated web publishing rule sends its stored cookies with the check; for any
    // other rule the check runs with an empty jar of its own, so the stored cookies survive.
    QString cookies = post.isloginpost ? post.postcookies : QString();
    const bool syncookies = post.isloginpost && post.syncookies;

    // The check is asked at once, without the collection rule's access delay; whatever answer
    // comes back, an error page too, is read as the site's answer.
    RetriedFetch how;
    how.retryline = QStringLiteral("执行：重试检查文章重复");
    how.attempt = [&](QString &answer) {
        int status = 0;
        const TrustScope trusted; // the publishing site: it keeps its first certificate
        if (!url_post(status, answer, cookies, false, rdatabase.proxyget, syncookies, false, post.codepage, false,
                      false, true, postdata, QString(), address))
            return false;
        // Line breaks around the answer would defeat the exact comparisons with "1" and "0" below.
        answer = answer.trimmed();
        return true;
    };
    QString answer;
    // A stop says nothing about the article, so errflag is not set and the rule's stored cookies
    // are not replaced.
    if (fetch_retried(how, answer) == FetchOutcome::stopped)
        return false;
    if (post.isloginpost)
        post.postcookies = cookies;

    if (answer.isEmpty()) {
        // An empty answer is the site's failure only while the run is still going; otherwise it is
        // passed on as a stop, without an error number.
        if (workflag && !stopflag) {
            info(QStringLiteral("错误：访问检查网址无返回值"), logcolor::red);
            info(QStringLiteral("提示：1.请检查发布规则-基本设置中的检查网址填写是否正确，网址是否有效"), logcolor::green);
            file.errflag = 4;
        } else {
            stopflag = true;
        }
        return false;
    }
    addlog(LogView::codeview_result, answer + QStringLiteral("\r\n"), logcolor::black);
    // The digits must be the whole answer, while the bracketed words may stand anywhere in a page.
    // "10" fits neither test and ends as errflag 4. An answer holding both words counts as a
    // duplicate, because this test comes first.
    if (answer == QLatin1String("1") || answer.contains(QLatin1String("[yes]"), Qt::CaseInsensitive)) {
        info(QStringLiteral("状态：目标网站已有该文章"), logcolor::green);
        file.errflag = 1;
        return false;
    }
    if (answer == QLatin1String("0") || answer.contains(QLatin1String("[no]"), Qt::CaseInsensitive)) {
        info(QStringLiteral("状态：文章没有重复"));
        return true;
    }
    info(QStringLiteral("错误：访问检查网址返回值无效"), logcolor::red);
    info(QStringLiteral("提示：1.请查看信息栏-返回信息窗以了解具体原因"), logcolor::green);
    info(QStringLiteral("提示：2.请检查发布规则-基本设置中的检查网址填写是否正确"), logcolor::green);
    file.errflag = 4;
    return false;
}

QString value_trimpages(const QString &value)
{
    if (!value.contains(kPageSep))
        return trimwide(value);
    QStringList parts;
    // Skipping empty parts is not enough, as a page of spaces becomes empty only once trimmed: " a
    // #-0-# #-0-#b" gives "a#-0-#b".
    for (const QString &part : value.split(kPageSep, Qt::SkipEmptyParts)) {
        const QString t = trimwide(part);
        if (!t.isEmpty())
            parts << t;
    }
    return parts.join(kPageSep);
}

int workparas(TRDataFile &file)
{
    info(QStringLiteral("执行：数据项分析开始"));
    // Extraction has its own loop because getsubpages needs the first page's values of all items;
    // cleanup and translation wait until the further pages are in.
    for (TRParaItem &item : file.userparas) {
        // Lets pending events run, so a stop can be noticed by the next test. Handlers run in the
        // middle of the loop and must not resize file.userparas.
        QCoreApplication::processEvents();
        if (run_stopped(stopflag))
            return 1;
        if (item.title == kTitle)
            item.value = file.title;
        else if (item.title == kThumb)
            item.value = file.litpic;
        else if (item.title == kLink)
            item.value = file.link;
        // A rule of the item's own overrides the value just filled in, except for the title, whose
        // rule worktitle has already applied.
        if (item.title != kTitle && !item.rule.isEmpty())
            item.value = extract(file, item);
    }
    getsubpages(file);

    for (TRParaItem &item : file.userparas) {
        QCoreApplication::processEvents();
        if (run_stopped(stopflag))
            return 1;
        QString value = item.value;
        value.remove(QStringLiteral("#-^-#"));
        // The title is already finished; going on would rewrite and translate it a second time.
        if (item.title == kTitle) {
            item.value = value;
            continue;
        }
        const QString &name = item.title;
        addlog(LogView::codeview_fx, QStringLiteral(">>") + name + QStringLiteral("数据项分析结果："), logcolor::blue);
        if (!is_blank(value) || item.rule.isEmpty())
            addlog(LogView::codeview_fx, value, logcolor::black);
        else
            addlog(LogView::codeview_fx, kEmptyResult, logcolor::green);
        cleanup(file, item.zlgroup, QStringLiteral("数据项前置整理结果："), name, value);

        if (!is_blank(value)) {
            if (item.isdecode)
                value = escape_decode(value);
            const QString base = file.HtmlsLink.value(item.pageindex);
            if (item.isurl) {
                // Puts each address on its own line before they are made absolute. No separators
                // remain, so value_trimpages later trims only the two ends.
                value = replaceallci(value, kPageSep, QStringLiteral("\r\n"));
                urls_absolute(base, file.datacj.ljxzlw, value);
            } else {
                links_fix(base, value, file.datacj.urlattr, file.datacj.ljxzlw);
            }
            logstep(name, QStringLiteral("数据项修正结果："), value);
        }
        if (!is_blank(value) && rewrite_wanted(file, item)) {
            value = rewrite(file, value);
            logstep(name, QStringLiteral("数据项伪原创结果："), value);
        }
        if (!is_blank(value) && name == kContent) {
            // Both refusals give 2 here, whereas worktitle gives 1 for a missing keyword.
            if (!matchanyline(file.datakey.key_content, value)) {
                info(QStringLiteral("状态：正文数据项无关键词"), logcolor::green);
                return 2;
            }
            QString word;
            if (findline(file.datakey.mg_content, value, word)) {
                info(QStringLiteral("状态：正文数据项有敏感词 “") + word + QStringLiteral("”"), logcolor::green);
                return 2;
            }
        }
        if (item.istotrim)
            value = value_trimpages(value);
        // A blank value counts as translated and skips finish_value, so no translation is
        // requested for it.
        const bool translated = is_blank(value) || finish_value(file, item, value);
        cleanup(file, item.hzlgroup, QStringLiteral("数据项后置整理结果："), name, value);
        // Tested before the translation result, so that when a failed translation emptied a
        // required item, the log names that item.
        if (value.isEmpty() && item.isnonull) {
            info(QStringLiteral("错误：有不允许空值的数据项 [") + name + QStringLiteral("] 整理结果为空"), logcolor::red);
            item.value = value;
            return 1;
        }
        item.value = value;
        if (!translated)
            return 1; // nothing untranslated is published
        // Written back inside the loop, so the items that follow are cleaned up against an article
        // with the finished values.
        if (name == kThumb)
            file.litpic = value;
        else if (name == kLink)
            file.link = value;
    }
    info(QStringLiteral("状态：数据项分析完成"));
    return 0;
}
