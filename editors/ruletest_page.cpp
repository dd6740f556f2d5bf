// The step tests on a page source or URL that the user supplies.
#include "core/cleanuptags.h"
#include "core/entities.h"
#include "core/msg.h"
#include "core/pinyin.h"
#include "core/records.h"
#include "core/regex.h"
#include "core/settings.h"
#include "core/steps.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/url.h"
#include "editors/cj_editor.h"
#include "editors/cj_zhengli.h"
#include "editors/ruletest_run.h"
#include "editors/win_info.h"
#include "editors/win_testin.h"
#include "engine/work/cleanup.h"
#include <QTableWidget>
#include <array>

namespace {

const QString kNoData = QStringLiteral("无数据");

// A mark typed in other letter case still counts, so a rule written with <%FILEID%> is not
// reported as lacking its mark.
bool has_ci(const QString &text, const QString &tag)
{
    return text.contains(tag, Qt::CaseInsensitive);
}

// The outer white space of a rule is part of its pattern unless the istrimrule setting is on.
// Callers test for an empty rule on a trimmed copy first and pass the untouched text here, so the
// setting alone decides what is matched.
QString maybe_trim(const QString &rule)
{
    return rdatabase.istrimrule ? trim32(rule) : rule;
}

QString quoted(const QString &name)
{
    return QStringLiteral("“") + name + QStringLiteral("”");
}

// Several matches of a data item, trimmed: no white space around the separators either.
QString trim_item(const QString &value)
{
    QString v = trim32(value);
    // The separator is looked for first, so a single value needs no regular expression. With
    // several matches " a \r\n#-0-#\r\n b " becomes "a#-0-#b". U+3000, the full-width space, is
    // listed by itself because \s does not cover it without the Unicode properties option.
    if (v.contains(QStringLiteral("#-0-#")))
        v.replace(QRegularExpression(QStringLiteral("[\\s\\x{3000}]*#-0-#[\\s\\x{3000}]*")), QStringLiteral("#-0-#"));
    return v;
}

} // namespace

bool RuleTestRun::askinput(const QString &caption, int mode, const QString &emptymsg, QString &input)
{
    // The input window and this method share testinput. Clearing it first keeps the text of an
    // earlier test from being taken as the new input.
    testinput.clear();
    const int r = showtestin(ed, caption, mode);
    // Any result but 1 ends the test without a message; a confirmed but empty input gets the
    // caller's message. In the first case input is left as the caller passed it.
    if (r != 1)
        return false;
    input = testinput;
    if (input.isEmpty()) {
        msgbox(emptymsg);
        return false;
    }
    return true;
}

// --- Next page of a collection page ----------------------------------------------------------

bool RuleTestRun::F_nextpagefx(QString &page, QList<QPair<QString, QString>> &pairs)
{
    // The page name goes back to the caller even when the test then fails. Pairs are only
    // appended, so the caller must pass an empty list.
    page = text(QStringLiteral("pagesname")).trimmed();
    if (page.isEmpty()) {
        msgbox(QStringLiteral("请选择需要测试的页面"));
        return false;
    }
    QString rule = text(QStringLiteral("pagesrule"));
    if (rule.trimmed().isEmpty()) {
        msgbox(quoted(page) + QStringLiteral("无下级页面网址规则"));
        return false;
    }
    // Without the address mark no match could yield a page address, so the rule is refused before
    // the user is asked to paste any source.
    if (!has_ci(rule, kFileid)) {
        line(QStringLiteral(">>错误：") + quoted(page) + QStringLiteral("的下级页面网址规则无页面地址标记，规则无效"),
             logcolor::red);
        return false;
    }
    rule = maybe_trim(rule);
    QString source;
    if (!askinput(QStringLiteral("请在下栏粘贴") + quoted(page) + QStringLiteral("的网页源代码"), 3,
                  QStringLiteral("没有输入用于测试的网页源代码"), source))
        return false;
    Tregpara rows;
    reg_matchitems(rule, source, rows, false);
    line(QStringLiteral(">>") + quoted(page) + QStringLiteral("的下级页面网址分析结果"), logcolor::blue);
    // Only the first match is shown and returned, each named part as a pair of name and value. The
    // empty check must come first, since first() on an empty list is not allowed.
    if (rows.isEmpty()) {
        line(kNoData);
    } else {
        for (const Tsubpara &p : rows.first()) {
            pairs.append({p.name, p.value});
            line(p.name + QStringLiteral("："), logcolor::teal);
            line(p.value + QStringLiteral("\r\n"));
        }
    }
    closing();
    // No match has already been logged as no data; false here only tells nextpageurl_test that
    // there is nothing to compose with.
    return !rows.isEmpty();
}

void RuleTestRun::nextpagefx_test()
{
    QString page;
    QList<QPair<QString, QString>> pairs;
    F_nextpagefx(page, pairs);
}

void RuleTestRun::nextpageurl_test()
{
    const QString page = text(QStringLiteral("pagesname")).trimmed();
    const QString comp = text(QStringLiteral("pagesurl")).trimmed();
    // The composition rule is checked before F_nextpagefx runs, so the user does not paste a page
    // source for a test that could not be finished.
    if (comp.isEmpty()) {
        msgbox(quoted(page) + QStringLiteral("无下级页面网址合成规则"));
        return;
    }
    if (!has_ci(comp, kFileid)) {
        line(QStringLiteral(">>错误：") + quoted(page) + QStringLiteral("的下级页面网址合成规则无页面地址标记，规则无效"),
             logcolor::red);
        return;
    }
    QString found;
    QList<QPair<QString, QString>> pairs;
    if (!F_nextpagefx(found, pairs))
        return;
    QString u = comp;
    // Each captured name fills the mark of the same name: the pair fileid and 12 turns
    // "show?id=<%fileid%>" into "show?id=12". The replacements run one after another on the same
    // text, and a mark that was not captured stays visible in the result.
    for (const auto &p : pairs)
        u = replaceallci(u, QStringLiteral("<%") + p.first + QStringLiteral("%>"), p.second);
    line(QStringLiteral(">>") + quoted(found) + QStringLiteral("的下级页面网址合成结果："), logcolor::blue);
    line(u);
    closing();
}

// --- Paging, collection mode -------------------------------------------------------------------

bool RuleTestRun::F_subpageRange(QString &area)
{
    area.clear();
    // This mode has its own control, spfrompage2, while the paging logic test reads the control
    // spfrompage. Both fall back to the same column, spfrompage, when the window lacks the
    // control.
    const QString owner = text(QStringLiteral("spfrompage2"), QStringLiteral("spfrompage")).trimmed();
    if (owner.isEmpty()) {
        msgbox(QStringLiteral("未选择所属采集页"));
        return false;
    }
    QString rule = ed->value(QStringLiteral("RLpage")).toString();
    if (rule.trimmed().isEmpty()) {
        msgbox(QStringLiteral("未填写分页区域规则"));
        return false;
    }
    if (!has_ci(rule, kAreaMark)) {
        line(QStringLiteral(">>错误：分页区域规则无区域标记，规则无效"), logcolor::red);
        return false;
    }
    rule = maybe_trim(rule);
    QString source;
    if (!askinput(QStringLiteral("请在下栏输入网页") + owner + QStringLiteral("的源代码"), 1,
                  QStringLiteral("没有输入用于测试的网页源代码"), source))
        return false;
    // The area found here is the only text that F_subpagefx searches for links, so a rule that
    // cuts it too short also loses links.
    area = reg_first(rule_pattern(rule, kAreaMark), source, true);
    line(QStringLiteral(">>分页区域（<%content%>）："), logcolor::blue);
    line(area.isEmpty() ? kNoData : area);
    closing();
    return !area.isEmpty();
}

bool RuleTestRun::F_subpagefx(QStringList &links)
{
    // Each paging test builds on the one before: this one has F_subpageRange ask for the source
    // and log the area, then takes the links from it. The link rule is checked only afterwards, so
    // the area is shown even if that rule is still missing.
    links.clear();
    QString area;
    if (!F_subpageRange(area))
        return false;
    QString rule = ed->value(QStringLiteral("RLpageurl")).toString();
    if (rule.trimmed().isEmpty()) {
        msgbox(QStringLiteral("未填写分页链接规则"));
        return false;
    }
    if (!has_ci(rule, kFileid)) {
        line(QStringLiteral(">>错误：分页链接规则无分页地址标记，规则无效"), logcolor::red);
        return false;
    }
    rule = maybe_trim(rule);
    // The matches are joined by line breaks once, and the same text serves both the log and the
    // list of links.
    const QString joined = reg_joinall(rule_pattern(rule, kFileid), area, QStringLiteral("\r\n"), true);
    links = splitlist(joined, QStringLiteral("\r\n"), true);
    line(QStringLiteral(">>分页地址（<%fileid%>）："), logcolor::blue);
    line(joined.isEmpty() ? kNoData : joined);
    closing();
    return !links.isEmpty();
}

void RuleTestRun::subpageurl_test()
{
    QStringList links;
    if (!F_subpagefx(links))
        return;
    const QString comp = ed->value(QStringLiteral("URLpage")).toString().trimmed();
    if (comp.isEmpty()) {
        msgbox(QStringLiteral("未填写分页网址合成规则"));
        return;
    }
    if (!has_ci(comp, kFileid)) {
        line(QStringLiteral(">>错误：分页网址合成规则无分页地址标记，规则无效"), logcolor::red);
        return;
    }
    // One address is made for each link: with the rule "/a/<%fileid%>" the links 2.html and 3.html
    // give /a/2.html and /a/3.html.
    QStringList urls;
    for (const QString &l : links)
        urls.append(replaceallci(comp, kFileid, l));
    line(QStringLiteral(">>分页网址合成结果："), logcolor::blue);
    line(urls.isEmpty() ? kNoData : urls.join(QStringLiteral("\r\n")));
    closing();
}

// --- Paging, logic mode ------------------------------------------------------------------------

bool RuleTestRun::F_subpage2fx(QString &value)
{
    value.clear();
    const QString owner = text(QStringLiteral("spfrompage"), QStringLiteral("spfrompage")).trimmed();
    if (owner.isEmpty()) {
        msgbox(QStringLiteral("未选择所属采集页"));
        return false;
    }
    // This rule is trimmed whatever the istrimrule setting says, unlike the rules that are matched
    // against a page source.
    const QString rule = trim32(ed->value(QStringLiteral("subpageRL2")).toString());
    if (rule.isEmpty()) {
        msgbox(QStringLiteral("未填写网址分解规则"));
        return false;
    }
    if (!has_ci(rule, kFileid)) {
        line(QStringLiteral(">>错误：网址分解规则无分页地址标记，规则无效"), logcolor::red);
        return false;
    }
    // The rule takes the address part out of a page's URL, not out of its source, hence input mode
    // 2 and no area step.
    QString url;
    if (!askinput(QStringLiteral("请在下栏输入网页") + owner + QStringLiteral("的网址"), 2,
                  QStringLiteral("没有输入用于测试的网址"), url))
        return false;
    value = reg_first(rule_pattern(rule, kFileid), url, true);
    line(QStringLiteral(">>网址分解分页地址（<%fileid%>）："), logcolor::blue);
    line(value.isEmpty() ? kNoData : value);
    closing();
    return !value.isEmpty();
}

void RuleTestRun::subpage2url_test()
{
    QString value;
    if (!F_subpage2fx(value))
        return;
    const QString start = ed->value(QStringLiteral("subpagestart")).toString().trimmed();
    const QString end = ed->value(QStringLiteral("subpageend")).toString().trimmed();
    const QString step = ed->value(QStringLiteral("subpagestep")).toString().trimmed();
    // Each row holds a value, the message when it is empty and the message when it is not a
    // number. They are checked in the order start, end, step, and the first bad one ends the test.
    const QList<std::array<QString, 3>> numbers = {
        {start, QStringLiteral("未填写分页增量起始编号"), QStringLiteral("分页增量起始编号必须为数字")},
        {end, QStringLiteral("未填写分页增量结束编号"), QStringLiteral("分页增量结束编号必须为数字")},
        {step, QStringLiteral("未填写分页增量步长"), QStringLiteral("分页增量步长必须为数字")}};
    for (const auto &n : numbers) {
        if (n[0].isEmpty()) {
            msgbox(n[1]);
            return;
        }
        bool ok = false;
        // Only whether the conversion succeeds matters; the typed text itself goes into the step
        // tag. A sign is accepted, while a fraction such as 1.5 is refused.
        n[0].toLongLong(&ok);
        if (!ok) {
            msgbox(n[2]);
            return;
        }
    }
    QString comp = ed->value(QStringLiteral("subpageurl2")).toString().trimmed();
    if (comp.isEmpty()) {
        msgbox(QStringLiteral("未填写分页网址合成规则"));
        return;
    }
    if (!has_ci(comp, kFileid)) {
        line(QStringLiteral(">>错误：分页网址合成规则无分页地址标记，规则无效"), logcolor::red);
        return;
    }
    // The start number is used twice, since %1 also fills the last place: start 1, end 10 and step
    // 2 give "noloop,1,10,2,1". tag_make builds the tag from that text and returns it in steptag.
    QString steptag;
    tag_make(QStringLiteral("noloop,%1,%2,%3,%1").arg(start, end, step), QStringLiteral("step"), steptag);
    comp = replaceallci(comp, kFileid, value);
    // The step mark is not required, unlike the address mark. Without it the rule goes on to the
    // preview with only the address filled in.
    comp = replaceallci(comp, QStringLiteral("<%step%>"), steptag);
    const QString preview = tag_stepspreview(comp, 100);
    line(QStringLiteral(">>分页网址合成结果部分预览："), logcolor::blue);
    line(preview.isEmpty() ? kNoData : preview);
    closing();
}

// --- Data items and cleanup groups ------------------------------------------------------------

void RuleTestRun::dataitem_test()
{
    // The item passes through a fixed chain: extraction, first cleanup group, decoding, address
    // completion, pinyin, length cut, second cleanup group. Each stage works on the result of the
    // one before and logs its own, so changing the order changes what the later stages see.
    const QString name = text(QStringLiteral("itemname")).trimmed();
    if (name.isEmpty()) {
        msgbox(QStringLiteral("请选择需要测试的数据项"));
        return;
    }
    const QString rule = maybe_trim(text(QStringLiteral("itemrule")));
    testinput.clear();
    if (showtestin(ed, QStringLiteral("请在内容栏输入") + quoted(name) + QStringLiteral("数据项所在页面的源代码"), 1) != 1)
        return;
    if (testinput.isEmpty()) {
        msgbox(QStringLiteral("没有可用于测试的信息"));
        return;
    }
    const QString source = testinput;
    const QString head = QStringLiteral(">>") + quoted(name);
    // An empty value is logged as a blank line under its caption, not as the no-data text of the
    // other tests.
    auto show = [&](const QString &label, const QString &value) {
        line(head + label, logcolor::blue);
        line(value);
        line(QString());
    };

    QString value;
    // A rule without the area mark is not an error here: the value just stays empty. With
    // itemglobal on, the matches a and b give "a\r\n#-0-#\r\nb", which trimming turns into
    // "a#-0-#b"; otherwise one match is taken.
    if (has_ci(rule, kAreaMark)) {
        const QString pattern = rule_pattern(rule, kAreaMark);
        value = checked(QStringLiteral("itemglobal"))
                    ? reg_joinall(pattern, source, QStringLiteral("\r\n#-0-#\r\n"), true)
                    : reg_first(pattern, source, true);
    }
    const bool trim = checked(QStringLiteral("itemtrim"));
    if (trim)
        value = trim_item(value);
    show(QStringLiteral("数据项分析结果："), value);

    const QString groups = ed->value(QStringLiteral("zhengliitem")).toString();
    QString group;
    // The stage is skipped when no group is chosen. The group is looked up in the item's own
    // zhengliitem text, not among the rows on the cleanup page.
    if (combochoice(QStringLiteral("itemglz"), group)) {
        QString out;
        applyzl2(groups, value, group, out);
        value = out;
        show(QStringLiteral("数据项前置整理结果："), value);
    }
    // The check comes after the first cleanup group because that group may have changed the value.
    // An empty value skips the stages up to the length cut, but the second cleanup group below
    // still runs.
    if (!value.isEmpty()) {
        if (checked(QStringLiteral("itemdecode"))) {
            value = escape_decode(value);
            show(QStringLiteral("数据项结果解码："), value);
        }
        // Relative addresses are completed against the page's address as the engine completes
        // them, with the attribute names and exceptions on screen: otherwise the test shows
        // addresses that the published article will not have.
        const QString base = ed->record().testurl.trimmed();
        if (!base.isEmpty()) {
            // An item that is itself an address has its page separators turned into line breaks,
            // and the whole value is completed. In other items only links inside the text are
            // completed, found by attribute names entered one per line: src and href become
            // "src|href".
            if (checked(QStringLiteral("itemisurl"))) {
                value = replaceallci(value, kPageSep, QStringLiteral("\r\n"));
                urls_absolute(base, text(QStringLiteral("ljxzlw")), value);
            } else {
                links_fix(base, value, text_lines(trim32(text(QStringLiteral("urlattr")))).join(QLatin1Char('|')),
                          text(QStringLiteral("ljxzlw")));
            }
            show(QStringLiteral("数据项修正结果："), value);
        }
        // Trimmed a second time because decoding and address completion may have brought white
        // space to the ends, which would otherwise count towards the length cut.
        if (trim)
            value = trim_item(value);
        if (checked(QStringLiteral("itempy"))) {
            value = topinyin(value);
            show(QStringLiteral("数据项汉字转拼音："), value);
        }
        // Zero or less means no limit. The cut follows the pinyin stage, so it measures the
        // spelled-out text, not the Chinese characters.
        const int cut = number(QStringLiteral("itemlen"));
        if (cut > 0) {
            value = char_left(value, cut);
            show(QStringLiteral("数据项截取值："), value);
        }
    }
    if (combochoice(QStringLiteral("itemhzl"), group)) {
        QString out;
        applyzl2(groups, value, group, out);
        value = out;
        show(QStringLiteral("数据项后置整理结果："), value);
    }
}

void RuleTestRun::cleanup_test()
{
    const QString group = text(QStringLiteral("zlname")).trimmed();
    if (group.isEmpty()) {
        msgbox(QStringLiteral("请选择整理组"));
        return;
    }
    // The rows as they stand, made into the body that saving the group would store (a repeated
    // row is stored once), so the test gives what the engine will give.
    QString body = QStringLiteral("<%~%>");
    QWidget *w = ed->window();
    if (auto *page = w ? w->findChild<TCjZhengliPage *>() : nullptr) {
        // The row number is counted from 1 for the message, so the grid row is one less: a report
        // of row 3 puts the cursor on grid row 2.
        int empty = 0;
        if (!zl_rowsbody(page->rows(), body, &empty)) {
            msgbox(QStringLiteral("规则不能为空，请修改第%1条替换规则").arg(empty));
            page->zlitems->setCurrentCell(empty - 1, 1);
            return;
        }
    }
    testinput.clear();
    if (showtestin(ed, QStringLiteral("请在下栏粘贴需要进行整理的测试数据"), 0) != 1)
        return;
    // The grid as it stands, applied exactly as a stored group would be.
    const QString key = QStringLiteral("zltest");
    QString result;
    applyzl2(QStringLiteral("<@") + key + QStringLiteral("@>") + body + QStringLiteral("<@/") + key +
                 QStringLiteral("@>"),
             testinput, key, result);
    line(QStringLiteral(">>") + quoted(group) + QStringLiteral("整理结果："), logcolor::blue);
    line(result);
    closing();
}
