#include "editors/ruletest.h"
#include "core/cleanuptags.h"
#include "core/json.h"
#include "core/net/fetch.h"
#include "core/random.h"
#include "core/regex.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/steps.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/url.h"
#include "editors/binding.h"
#include "editors/cj_editor.h"
#include "editors/ruletest_run.h"
#include "editors/win_info.h"
#include "editors/win_regextool.h"
#include "engine/work/pagefetch.h"
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTextEdit>
#include <QWidget>

namespace {

// A page from the web never makes a test read a file of this machine: a local path found on it
// is taken relative to the page, as the engine takes it.  A local list page's local links stay.
QString kept_remote(const QString &page, const QString &link)
{
    return url_islocal(link) && !url_islocal(page) ? url_against(page, link) : link;
}


bool has_ci(const QString &text, const QString &tag)
{
    return text.contains(tag, Qt::CaseInsensitive);
}

// Address fields lose every control character that a page may have wrapped them with.
QString strip_breaks(QString v)
{
    v.remove(QRegularExpression(QStringLiteral("[\\f\\n\\r\\t\\v]")));
    return v;
}

QString pair_value(const Tregrow &row, const QString &name)
{
    for (const Tsubpara &p : row)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value;
    return QString();
}

} // namespace

// --- Log lines and screen fields --------------------------------------------------------

TRDataCj &RuleTestRun::cj()
{
    return ed->record();
}

void RuleTestRun::line(const QString &text, TColor colour)
{
    addtestinfo(text, colour);
}

void RuleTestRun::dash()
{
    addtestinfo(QString(71, QLatin1Char('-')), logcolor::green);
}

void RuleTestRun::closing()
{
    addtestinfo(log_separator(), logcolor::green);
}

QWidget *RuleTestRun::control(const QString &name) const
{
    QWidget *w = ed->window();
    return w ? w->findChild<QWidget *>(name) : nullptr;
}

QString RuleTestRun::text(const QString &name, const QString &column) const
{
    if (QWidget *w = control(name)) {
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return e->text();
        if (auto *e = qobject_cast<QPlainTextEdit *>(w))
            return memo_plain(e);
        if (auto *e = qobject_cast<QTextEdit *>(w))
            return e->toPlainText();
        if (auto *e = qobject_cast<QComboBox *>(w))
            return e->currentText();
        if (auto *e = qobject_cast<QAbstractSpinBox *>(w))
            return e->text();
    }
    return ed->value(column.isEmpty() ? name : column).toString();
}

bool RuleTestRun::checked(const QString &name) const
{
    auto *b = qobject_cast<QAbstractButton *>(control(name));
    return b && b->isChecked();
}

int RuleTestRun::number(const QString &name) const
{
    if (auto *s = qobject_cast<QSpinBox *>(control(name)))
        return s->value();
    return text(name).trimmed().toInt();
}

bool RuleTestRun::combochoice(const QString &name, QString &choice) const
{
    auto *c = qobject_cast<QComboBox *>(control(name));
    if (!c || c->currentIndex() < 0)
        return false;
    choice = c->currentText();
    return true;
}

// --- The list test ------------------------------------------------------------------------

QString RuleTestRun::F_listurl()
{
    // Only a copy advances its counters: the stored list stays as it is.
    QString first = cj().Urllist.section(QLatin1Char('\n'), 0, 0);
    first.remove(QLatin1Char('\r'));
    const QString url = tag_steps(first);
    if (url.isEmpty()) {
        line(QStringLiteral(">>错误：未取得有效的列表网址，请检查规则设置！"), logcolor::red);
        return QString();
    }
    line(QStringLiteral(">>列表网址："), logcolor::blue);
    line(url);
    closing();
    return url;
}

void RuleTestRun::F_listhtml(const QString &url, const QString &referer, QString &html, bool show)
{
    html.clear();
    if (url.isEmpty())
        return;
    TRDataCj &r = cj();
    const QString ref = r.listnorefer ? QString() : referer;
    for (int round = 0; round < 6; ++round) {
        const int attempts = qMax(1, trycount);
        bool ok = false;
        for (int a = 0; a < attempts; ++a) {
            delay(r.accessdelay * 1000);
            // A test whose log was closed (also by a later test) fetches nothing more.
            if (stopflag || !workflag)
                break;
            QString u = url;
            html.clear();
            QString other;
            QString &cookies = rule_cookiejar(r, u, other);
            if (r.usegetpost)
                ok = url_getpost(u, html, cookies, r.containheader, rdatabase.proxyget, r.syncookies, r.usessl,
                                 r.codepage, r.Compresspage, r.cachecontrol, r.isurlencode, QString(),
                                 rdatabase.userAgent, ref);
            else
                ok = url_get(u, html, cookies, r.containheader, r.syncookies, r.usessl, r.codepage,
                             r.Compresspage, r.cachecontrol, r.isurlencode, rdatabase.userAgent, ref);
            if (ok)
                break;
            html.clear();
            if (a + 1 < attempts && !stopflag && workflag)
                addlog(LogView::Info, QStringLiteral("状态：访问网页失败，尝试重新访问"), logcolor::green);
        }
        if (r.syncookies && ed->current()) {
            ed->setValue(QStringLiteral("lgcookies"), r.lgcookies);
            ed->post();
        }
        if (!ok)
            line(QStringLiteral(">>错误：访问列表网址失败！\r\n"), logcolor::red);
        if (stopflag || !workflag || rdatabase.Trojancode.isEmpty() || !html.contains(rdatabase.Trojancode, Qt::CaseInsensitive))
            break;
    }
    if (html.isEmpty()) {
        line(QStringLiteral(">>错误：未采集到列表网页！\r\n"), logcolor::red);
    } else if (show) {
        line(QStringLiteral("列表网页源文件："), logcolor::maroon);
        line(html + QStringLiteral("\r\n"));
        closing();
    }
}

bool RuleTestRun::F_listRange(const QString &html, QString &area)
{
    const QString rule = cj().RLlist;
    if (rule.isEmpty()) {
        line(QStringLiteral(">>警告：未设置列表区域规则！\r\n"), logcolor::purple);
        area = html;
    } else {
        area = reg_joinall(rule_pattern(rule, kAreaMark), html, QString(), true);
    }
    if (area.isEmpty()) {
        line(QStringLiteral(">>错误：列表区域分析无结果，请检查列表区域规则！\r\n"), logcolor::red);
        return false;
    }
    line(QStringLiteral(">>列表区域规则分析完成。"), logcolor::teal);
    dash();
    line(QStringLiteral(">>列表区域（<%content%>）："), logcolor::blue);
    line(area);
    closing();
    return true;
}

bool RuleTestRun::F_listfx(const QString &area, const QString &listurl, QList<Upper> &data, QString &composed)
{
    TRDataCj &r = cj();
    if (!has_ci(r.RLlisttitle, kFileid)) {
        line(QStringLiteral(">>错误：列表分析规则中缺少文章地址标记（<%fileid%>）！"), logcolor::red);
        return false;
    }
    Tregpara rows;
    reg_matchitems(r.RLlisttitle, area, rows, true);
    if (rows.isEmpty()) {
        line(QStringLiteral(">>错误：列表分析无结果，请检查列表分析规则！"), logcolor::red);
        return false;
    }
    if (is_blank(r.Urlfile))
        r.Urlfile = kFileid;
    const bool compose = r.Urlfile.contains(kFileid);
    line(QStringLiteral(">>列表分析结果："), logcolor::blue);
    for (int i = 0; i < rows.size(); ++i) {
        QCoreApplication::processEvents();
        const Tregrow &row = rows.at(i);
        const QString link = strip_breaks(pair_value(row, QStringLiteral("fileid")));
        const QString title = pair_value(row, QStringLiteral("title"));
        const QString litpic = strip_breaks(pair_value(row, QStringLiteral("litpic")));
        const QString p1 = pair_value(row, QStringLiteral("itemdata1"));
        const QString p2 = pair_value(row, QStringLiteral("itemdata2"));
        const QString p3 = pair_value(row, QStringLiteral("itemdata3"));
        data.append({litpic, p1, p2, p3});
        dash();
        line(QString::number(i) + QLatin1Char('.'), logcolor::blue);
        line(QStringLiteral("文章地址（<%fileid%>）："), logcolor::teal);
        line(link);
        line(QStringLiteral("文章标题（<%title%>）："), logcolor::teal);
        line(title);
        const QList<QPair<QString, QString>> extra = {{QStringLiteral("缩略图（<%litpic%>）："), litpic},
                                                      {QStringLiteral("附加信息1（itemdata1）："), p1},
                                                      {QStringLiteral("附加信息2（itemdata2）："), p2},
                                                      {QStringLiteral("附加信息3（itemdata3）："), p3}};
        for (const auto &e : extra)
            if (!e.second.isEmpty()) {
                line(e.first, logcolor::teal);
                line(e.second);
            }
        if (compose) {
            QString u = replaceallci(r.Urlfile, kFileid, link);
            u = replaceallci(u, QStringLiteral("<%itemdata1%>"), p1);
            u = replaceallci(u, QStringLiteral("<%itemdata2%>"), p2);
            u = replaceallci(u, QStringLiteral("<%itemdata3%>"), p3);
            u = url_clean(u);
            QString abs = u;
            if (urls_absolute(listurl, r.ljxzlw, abs))
                u = abs;
            u = kept_remote(listurl, u);
            composed += u + QStringLiteral("\r\n");
            if (i == 0)
                r.testurl = u;
        }
    }
    closing();
    return true;
}

void RuleTestRun::F_fileurl(const QString &composed)
{
    if (cj().Urlfile.contains(kFileid)) {
        line(QStringLiteral(">>文章网址合成："), logcolor::blue);
        line(composed);
        closing();
    } else {
        line(QStringLiteral(">>警告：无有效文章网址合成规则"), logcolor::purple);
    }
}

bool RuleTestRun::F_MlistRecursive(const JsonValue &pages, const QList<Upper> &upperdata, const QString &listurl,
                                   const QString &firsturl, int step, int firstlevel, int selected)
{
    // One chain of pages, one page a level, walked in a loop: a pasted rule text may hold
    // thousands of levels, and a call per level could run out of stack.
    QList<Upper> upper = upperdata;
    QString referer = listurl;
    QString url = firsturl;
    for (int level = firstlevel;; ++level) {
        if (level < 0 || level >= pages.size() || !workflag)
            return false;
        const JsonValue &lv = pages.at(level);
        const QString name = json_text(lv, QStringLiteral("name"));
        const QString range = json_text(lv, QStringLiteral("range"));
        const QString fx = json_text(lv, QStringLiteral("fx"));
        QString templ = json_text(lv, QStringLiteral("url"));
        const int sort = json_int(lv, QStringLiteral("sort"), 0);
        const int num = json_int(lv, QStringLiteral("num"), 0);
        const Upper inherited = upper.isEmpty() ? Upper() : upper.first();
        const bool here = level == selected;

        QString html;
        F_listhtml(url, referer, html, false);
        if (html.isEmpty() || !workflag)
            return false;
        line(QStringLiteral(">>开始测试列表页面[") + name + QLatin1Char(']'), logcolor::blue);
        line(url + QStringLiteral("\r\n"));

        QString area;
        if (trimwide(range).isEmpty()) {
            line(QStringLiteral(">>警告：未设置列表区域规则！\r\n"), logcolor::purple);
            area = html;
        } else {
            area = reg_joinall(rule_pattern(range, kAreaMark), html, QString(), true);
            if (area.isEmpty()) {
                line(QStringLiteral(">>错误：列表区域分析无结果，请检查多列表页面[") + name + QStringLiteral("]的列表区域规则！"),
                     logcolor::red);
                return false;
            }
            line(QStringLiteral(">>列表区域规则分析完成。"), logcolor::teal);
            dash();
            line(QStringLiteral(">>列表区域（<%content%>）："), logcolor::blue);
            line(area);
            closing();
        }
        if (here && step == 5)
            return true;

        if (is_blank(fx)) {
            line(QStringLiteral(">>错误：多列表页面[") + name + QStringLiteral("]未设置列表分析规则。"), logcolor::red);
            return false;
        }
        if (!has_ci(fx, kFileid)) {
            line(QStringLiteral(">>错误：多列表页面[") + name + QStringLiteral("]列表分析规则中缺少页面地址标记（") + kFileid +
                     QStringLiteral("）！"),
                 logcolor::red);
            return false;
        }
        Tregpara rows;
        reg_matchitems(fx, area, rows, true);
        if (rows.isEmpty()) {
            line(QStringLiteral(">>错误：列表分析无结果，请检查多列表页面[") + name + QStringLiteral("]的列表分析规则！"),
                 logcolor::red);
            return false;
        }
        if (is_blank(templ))
            templ = kFileid;
        line(QStringLiteral(">>列表分析结果："), logcolor::blue);

        QList<int> order;
        for (int i = 0; i < rows.size(); ++i)
            order.append(i);
        if (sort == 0) {
            std::reverse(order.begin(), order.end());
        } else if (sort == 2) {
            for (qsizetype left = order.size(); left > 0; --left) {
                const qsizetype k = qsizetype(random_draw(quint64(left)));
                order.append(order.takeAt(k));
            }
        }
        const int limit = (num > 0 && num < rows.size()) ? num : int(rows.size());

        const QRegularExpression schemed(QStringLiteral("^[a-zA-Z0-9]+?:\\/\\/"));
        const QRegularExpression drive(QStringLiteral("^[a-zA-Z]:\\/[^/]"));
        QString composed;
        QString lastUrl;
        Upper last;
        int count = 0;
        for (int idx : order) {
            if (count >= limit || !workflag)
                break;
            QCoreApplication::processEvents();
            const Tregrow &row = rows.at(idx);
            const QString link = strip_breaks(pair_value(row, QStringLiteral("fileid")));
            const QString title = strip_breaks(pair_value(row, QStringLiteral("title")));
            Upper v;
            v.litpic = has_ci(fx, QStringLiteral("<%litpic%>")) ? strip_breaks(pair_value(row, QStringLiteral("litpic")))
                                                                : inherited.litpic;
            v.para1 = has_ci(fx, QStringLiteral("<%itemdata1%>")) ? pair_value(row, QStringLiteral("itemdata1"))
                                                                  : inherited.para1;
            v.para2 = has_ci(fx, QStringLiteral("<%itemdata2%>")) ? pair_value(row, QStringLiteral("itemdata2"))
                                                                  : inherited.para2;
            v.para3 = has_ci(fx, QStringLiteral("<%itemdata3%>")) ? pair_value(row, QStringLiteral("itemdata3"))
                                                                  : inherited.para3;
            QString u = replaceallci(templ, kFileid, link);
            u = replaceallci(u, QStringLiteral("<%itemdata1%>"), v.para1);
            u = replaceallci(u, QStringLiteral("<%itemdata2%>"), v.para2);
            u = replaceallci(u, QStringLiteral("<%itemdata3%>"), v.para3);
            u = url_clean(u);
            if (u.startsWith(QStringLiteral("//")))
                u = url_schemecolon(url_root(url)) + u;
            else if (u.startsWith(QLatin1Char('/')))
                u = url_root(url) + u;
            else if (!schemed.match(u).hasMatch() && !drive.match(u).hasMatch())
                u = url_dir(url) + u;
            u = kept_remote(url, u);
            last = v;
            lastUrl = u;
            if (link.isEmpty())
                continue;
            ++count;
            if (count == 1)
                cj().testurl = u;
            composed += u + QStringLiteral("\r\n");
            dash();
            line(QString::number(count) + QLatin1Char('.'), logcolor::blue);
            line(QStringLiteral("文章地址（<%fileid%>）："), logcolor::teal);
            line(link);
            line(QStringLiteral("文章标题（<%title%>）："), logcolor::teal);
            line(title);
            const QList<QPair<QString, QString>> extra = {{QStringLiteral("缩略图（<%litpic%>）："), v.litpic},
                                                          {QStringLiteral("附加信息1（itemdata1）："), v.para1},
                                                          {QStringLiteral("附加信息2（itemdata2）："), v.para2},
                                                          {QStringLiteral("附加信息3（itemdata3）："), v.para3}};
            for (const auto &e : extra)
                if (!e.second.isEmpty()) {
                    line(e.first, logcolor::teal);
                    line(e.second);
                }
        }
        if (here && step == 6)
            return true;
        line(QStringLiteral("\r\n>>下级网址合成："), logcolor::blue);
        line(composed);
        closing();
        if (here && step == 7)
            return true;
        if (level + 1 >= pages.size())
            return true;
        upper = {last};
        referer = url;
        url = lastUrl;
    }
}

void RuleTestRun::teststep(int step, int selected)
{
    ed->reload();
    if (!cj().have)
        return;
    const QString listurl = F_listurl();
    if (listurl.isEmpty())
        return;
    TestCusor(true);
    struct CursorBack {
        ~CursorBack() { TestCusor(false); }
    } back;
    QString html;
    F_listhtml(listurl, listurl, html, true);
    if (html.isEmpty() || !workflag)
        return;
    QString area;
    if (!F_listRange(html, area) || step == 2 || !workflag)
        return;
    QList<Upper> data;
    QString composed;
    if (!F_listfx(area, listurl, data, composed) || step == 3 || !workflag)
        return;
    F_fileurl(composed);
    if (step == 4)
        return;
    JsonValue pages;
    if (!json_parse(ed->mlistpages(), pages) || !pages.isArray()) {
        line(QStringLiteral(">>错误：没有正确配置多列表页。"), logcolor::red);
        return;
    }
    F_MlistRecursive(pages, data, listurl, cj().testurl, step, 0, selected);
}

// --- The entry ------------------------------------------------------------------------------

namespace {

// Keeps the editor window alive while a test that uses it is on the stack.  The user may close
// the editor while the test pumps messages (which stops the test); a window that frees itself
// on close would then be freed under the running test and its pressed button.  Its deletion is
// held and asked for again once the test has left.
class DeleteHold : public QObject {
public:
    explicit DeleteHold(QWidget *window) : target(window)
    {
        if (target)
            target->installEventFilter(this);
    }
    ~DeleteHold() override
    {
        if (!target)
            return;
        target->removeEventFilter(this);
        if (held)
            target->deleteLater();
    }
    DeleteHold(const DeleteHold &) = delete;
    DeleteHold &operator=(const DeleteHold &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == target && event->type() == QEvent::DeferredDelete) {
            held = true;
            return true;
        }
        return false;
    }

private:
    QPointer<QWidget> target;
    bool held = false;
};

// The job around one test: the log of the last test goes, and the flags come back on every path.
class TestJob {
public:
    explicit TestJob(TCjEditor *editor) : hold(editor->window())
    {
        testinfo_close();
        testinfo_owner = editor->window();
        run_start();
    }
    ~TestJob()
    {
        TestCusor(false);
        workflag = false;
    }
    TestJob(const TestJob &) = delete;
    TestJob &operator=(const TestJob &) = delete;

private:
    DeleteHold hold;
};

// The list page chosen on the multi-level tab, after its editor has been written into the
// working text; -1 when none is chosen.
int chosen_listpage(TCjEditor *editor)
{
    QWidget *w = editor->window();
    auto *list = w ? w->findChild<QAbstractItemView *>(QStringLiteral("Llistpages")) : nullptr;
    if (!list || !list->currentIndex().isValid())
        return -1;
    const int row = list->currentIndex().row();
    if (auto *save = w->findChild<QAbstractButton *>(QStringLiteral("btn_listpagesave"))) {
        if (save->isEnabled())
            save->click();
        save->setEnabled(false);
    }
    editor->changed();
    return row;
}

} // namespace

void cj_runtest(TCjEditor *editor, const QString &button)
{
    if (!editor)
        return;
    if (button == QLatin1String("btn_testtool")) {
        regextool_show(editor->window());
        return;
    }
    if (!editor->current())
        return;
    static const QHash<QString, int> liststeps = {{QStringLiteral("TB2_1"), 2},
                                                  {QStringLiteral("TB3_1"), 3},
                                                  {QStringLiteral("TB4_1"), 4},
                                                  {QStringLiteral("btn_TestMrange"), 5},
                                                  {QStringLiteral("btn_TestMlistfx"), 6},
                                                  {QStringLiteral("btn_TestMlisturl"), 7}};
    // The other tests need no list page; each is one routine of the run.
    static const QHash<QString, void (RuleTestRun::*)()> others = {
        {QStringLiteral("TB11_1"), &RuleTestRun::nextpagefx_test},
        {QStringLiteral("TB12_1"), &RuleTestRun::nextpageurl_test},
        {QStringLiteral("TB8_1"), &RuleTestRun::subpageRange_test},
        {QStringLiteral("TB9_1"), &RuleTestRun::subpagefx_test},
        {QStringLiteral("TB10_1"), &RuleTestRun::subpageurl_test},
        {QStringLiteral("TB6_1"), &RuleTestRun::subpage2fx_test},
        {QStringLiteral("TB7_1"), &RuleTestRun::subpage2url_test},
        {QStringLiteral("TB5_1"), &RuleTestRun::dataitem_test},
        {QStringLiteral("TB13_1"), &RuleTestRun::cleanup_test}};
    if (!liststeps.contains(button) && !others.contains(button))
        return;
    int selected = -1;
    const int step = liststeps.value(button, 0);
    if (step >= 5) {
        selected = chosen_listpage(editor);
        if (selected < 0)
            return;
    }
    TestJob job(editor);
    RuleTestRun run(editor);
    try {
        if (step > 0)
            run.teststep(step, selected);
        else
            (run.*others.value(button))();
    } catch (...) {
        // A failed test leaves its log as far as it got; the job ends below all the same.
    }
}
