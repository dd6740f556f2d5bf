/*
 * Decides whether a plan and its collection, middle and publish rules are filled in enough to run,
 * and leaves a ready message in the record's errmsg when one is not. A good result does not clear
 * errmsg, so callers have to go by the returned code and not by the text. The collection rule's
 * check goes on to its page levels: each line of pagesname is a level, and its name selects that
 * level's section in pagesitem, pagesrule and pagesurl. The account helpers at the end work on
 * plain strings and touch no record.
 */
#include "core/checks.h"
#include "core/tags.h"
#include "core/text.h"

int plan_check(TRDataPlan &plan)
{
    if (plan.have)
        return 0;
    plan.errmsg = QStringLiteral("未找到选中的方案（") + plan.name + QStringLiteral("）！");
    return 1;
}

// The first missing field sets the code, yet the levels are checked whichever branch ran: a rule
// with no list URL (2) and a bad level ends as 5, with the level's message in errmsg.
int cjrule_check(TRDataCj &rule, const QString &planname)
{
    int code = 0;
    if (!rule.have) {
        code = 1;
        rule.errmsg = QStringLiteral("未找到方案 ") + planname + QStringLiteral(" 所选择的采集规则！");
    } else if (rule.Urllist.isEmpty()) {
        code = 2;
        rule.errmsg = QStringLiteral("采集规则（") + rule.name + QStringLiteral("）的“列表网址”未填，请修改！");
    } else if (rule.RLlisttitle.isEmpty()) {
        code = 3;
        rule.errmsg = QStringLiteral("采集规则（") + rule.name + QStringLiteral("）的“列表分析规则”未填，请修改！");
    } else if (rule.pagesname.isEmpty()) {
        code = 4;
        rule.errmsg = QStringLiteral("采集规则（") + rule.name + QStringLiteral("）的采集页面未设置，请修改！");
    }
    // A faulty level outweighs the faults above.
    if (!cjpages_check(rule))
        code = 5;
    return code;
}

bool keyrule_check(TRDataKey &rule, const QString &planname)
{
    if (rule.have)
        return false;
    rule.errmsg = QStringLiteral("未找到方案 ") + planname + QStringLiteral(" 所选择的中间规则！");
    return true;
}

int postrule_check(TRDataPost &rule, const QString &planname)
{
    if (!rule.have) {
        rule.errmsg = QStringLiteral("未找到方案 ") + planname + QStringLiteral(" 所选择的发布规则！");
        return 1;
    }
    if (rule.URLpost.isEmpty()) {
        rule.errmsg = QStringLiteral("发布规则（") + rule.name + QStringLiteral("）的“发布网址”未设置，请修改！");
        return 2;
    }
    if (rule.ptitle.isEmpty()) {
        rule.errmsg = QStringLiteral("发布规则（") + rule.name + QStringLiteral("）的“标题参数名”未设置，请修改！");
        return 3;
    }
    if (rule.isreply && rule.URLreply.isEmpty()) {
        rule.errmsg = QStringLiteral("发布规则（") + rule.name + QStringLiteral("）的“回复网址”未设置，请修改！");
        return 4;
    }
    return 0;
}

int cjpage_check(TRDataCj &rule, int level)
{
    const QStringList levels = text_lines(rule.pagesname);
    // The range tests must stand before the blank test, which indexes the list.
    if (level < 1 || level > levels.size() || is_blank(levels[level - 1])) {
        rule.errmsg = QStringLiteral("检查采集页设置过程出现异常");
        return 6;
    }
    const QString name = levels[level - 1];
    const bool deepest = level == levels.size();

    const bool hasitems = !trim32(section_get(name, rule.pagesitem)).isEmpty();
    const QString linkrule = trim32(section_get(name, rule.pagesrule));
    // A link rule counts only if it contains the kFileid mark; text without it is treated as no
    // link rule.
    bool haslink = !linkrule.isEmpty() && posci(kFileid, linkrule) > 0;
    if (haslink) {
        // A URL composition of the next level must carry the link it was given.
        const QString url = trim32(section_get(name, rule.pagesurl));
        if (!url.isEmpty() && posci(kFileid, url) == 0)
            haslink = false;
    }

    const QString n = QString::number(level);
    if (hasitems && haslink)
        return 0;
    // With two levels, items without a link give 4 on level 1, since nothing leads to level 2, but
    // 1 on level 2.
    if (hasitems) {
        if (deepest)
            return 1;
        rule.errmsg = QStringLiteral("第") + n + QStringLiteral("层采集页无下级页面规则");
        return 4;
    }
    if (haslink) {
        if (!deepest)
            return 2;
        rule.errmsg = QStringLiteral("第") + n + QStringLiteral("层采集页无下属数据项");
        return 5;
    }
    rule.errmsg = QStringLiteral("第") + n + QStringLiteral("层采集页无下属数据项无下级页面规则");
    return 3;
}

bool cjpages_check(TRDataCj &rule)
{
    // Stops at the first code above 2, so errmsg describes the deepest faulty level.
    for (int level = int(text_lines(rule.pagesname).size()); level >= 1; --level)
        if (cjpage_check(rule, level) > 2)
            return false;
    return true;
}

QStringList account_split(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Only the first "=" splits, so "a=b=c" gives "a" and "b=c".
    QStringList parts = eq < 0 ? QStringList{line} : QStringList{line.left(eq), line.mid(eq + 1)};
    // Empty halves are dropped: "user=" gives one entry and an empty line none, so check the size
    // before indexing.
    parts.removeAll(QString());
    return parts;
}

QString postaccount_warning(const QString &puser, const QString &ppsw, const QString &userlist)
{
    if (userlist.trimmed().isEmpty())
        return QString();
    QStringList missing;
    if (puser.trimmed().isEmpty())
        missing << QStringLiteral("“用户发布参数名”");
    if (ppsw.trimmed().isEmpty())
        missing << QStringLiteral("“密码发布参数名”");
    if (missing.isEmpty())
        return QString();
    return QStringLiteral("已填写帐号密码队列，但") + missing.join(QStringLiteral("和")) +
           QStringLiteral("未填写，帐号和密码都不会发送，请修改发布规则！");
}
