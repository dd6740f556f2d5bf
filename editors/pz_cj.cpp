/*
 * Builds the window in which collection rules are edited: a tree of rules at the left, the name
 * box and eight tabs of settings at the right. The constructor makes the controls first, then the
 * menu, the bindings and the tag buttons, and runs FormCreate last. Moving to another rule passes
 * through Cj_End, which saves the open one and leaves its result in m_saveok; only after a good
 * save does T_cjChange take the new item. The static hooks for the cleanup tab and the tests are
 * read while the tabs are built, so a caller that plugs in others must do so before it makes a
 * window.
 */
#include "editors/pz_cj.h"
#include "core/checks.h"
#include "core/dm.h"
#include "core/json.h"
#include "core/msg.h"
#include "core/records.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/steps.h"
#include "core/text.h"
#include "core/ui/fonts.h"
#include "core/ui/grouptree_ui.h"
#include "editors/cj_zhengli.h"
#include "editors/help.h"
#include "editors/ruletest.h"
#include "editors/win_regextool.h"
#include "editors/web_view.h"
#include "engine/work.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineProfile>

// A plain pointer, so nothing resets it by itself when the window is deleted; the destructor has
// to do that.
TFrm_pz_cj *Frm_pz_cj = nullptr;
// Every window has its real cleanup tab and step tests unless a caller plugs in others.
std::function<QWidget *(TCjEditor *, QWidget *)> TFrm_pz_cj::zhengli_page = cj_zhengli_page;
std::function<void(QWidget *)> TFrm_pz_cj::zhengli_init = cj_zhengli_init;
// An empty function is allowed: the test buttons are then built disabled, and their click handlers
// check the hook again before they call it.
std::function<void(TCjEditor *, const QString &)> TFrm_pz_cj::runtest = cj_runtest;

namespace {

// One entry of the encoding box. The name is UTF-8 text, read with fromUtf8, and the value travels
// along as the user data of the combo box item.
struct Charset {
    const char *name;
    int value;
};
// The included file supplies the initialisers, so each entry must give a name and then a number.
// The order of the entries is the order the user sees in the box.
const Charset kCharsets[] = {
#include "editors/pz_cj_charsets.inc"
};

// Sets the colour through a copy of the palette, since the label hands out its own palette as
// const; the copy takes effect only when it is set back. Word wrap keeps a long warning from
// forcing the window wide.
QLabel *colored(const QString &text, const QColor &c, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setWordWrap(true);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
    return l;
}

// An empty hint is fine and simply means that no tooltip appears, as with subpageflag and DBdown.
QCheckBox *check(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setToolTip(hint);
    return c;
}

// Both limits are included in the range. QSpinBox pulls a value set from code into the range too,
// so a stored number outside it is shown as the nearest limit.
QSpinBox *spin(const QString &name, int lo, int hi, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(lo, hi);
    return s;
}

// Makes one radio button for each entry, in the order given, and uses the number of the entry as
// the button's id in the group. The number also ends the object name: "dbsort" with 2 gives
// "dbsort2". Ids should not be -1, which asks QButtonGroup to choose an id itself.
QButtonGroup *radios(QWidget *parent, QLayout *layout, const QString &name,
                     const std::vector<std::pair<QString, int>> &entries)
{
    // The group is no widget and takes no room; the parent only frees it. It is exclusive by
    // default, so checking one button clears the others even where several groups share a page.
    auto *g = new QButtonGroup(parent);
    g->setObjectName(name);
    for (const auto &[text, id] : entries) {
        auto *r = new QRadioButton(text, parent);
        r->setObjectName(name + QString::number(id));
        g->addButton(r, id);
        layout->addWidget(r);
    }
    return g;
}

} // namespace

// Makes a text box without line wrap, so that a line on screen is a line of the text. With oneline
// the box is only made low, two text lines plus 8 pixels; it still accepts line breaks, and a
// reader of its text has to expect them.
QPlainTextEdit *cj_memo(const QString &name, QWidget *parent, bool oneline)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (oneline)
        m->setFixedHeight(m->fontMetrics().height() * 2 + 8);
    return m;
}

TFrm_pz_cj::TFrm_pz_cj(QWidget *parent) : QDialog(parent), m_rule(QStringLiteral("rule_c"))
{
    setObjectName(QStringLiteral("Frm_pz_cj"));
    setWindowTitle(QStringLiteral("采集配置"));
    // Closing deletes the window, so it must be created with new, and a pointer to it is no longer
    // valid once it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // The controls exist only after this call; whatever uses them has to come later.
    buildLayout();
    buildMenu();
    bindControls();
    tagButtons_init();
    // Enter ends the typing in a box; it presses no button (新建规则, the first button of the
    // window, would add a rule unasked, and the tabs' own buttons save other sections).
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    // The loop above reaches only the push buttons that exist by now, however deep in the tabs.
    // One created later starts with autoDefault on, as usual in a QDialog, and needs its own
    // setAutoDefault(false).
    FormCreate();
}

// The child controls are still alive in this body, because the destructor of QWidget deletes them
// afterwards. Work that needs the tree or the boxes therefore belongs here.
TFrm_pz_cj::~TFrm_pz_cj()
{
    ruletree_endrenames(T_cj);
    // Covers a window that is deleted without having been closed, for example along with its
    // parent. With m_closed set, the closing work is not done a second time.
    if (!m_closed)
        FormClose();
    regextool_release(this);
    m_closed = true; // no exit handler runs while the controls go away
    // The test matters when the global already points at another window: that pointer must survive
    // the end of this one.
    if (Frm_pz_cj == this)
        Frm_pz_cj = nullptr;
}

// The popup mode splits the button in two: the arrow opens a menu, while the rest gives a normal
// click. The menu itself is not attached here.
QToolButton *TFrm_pz_cj::tagButton(const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setPopupMode(QToolButton::MenuButtonPopup);
    return b;
}

// The button hands its own object name to the hook, for example "TB6_1", and that name is all that
// tells runtest which box is to be tested. Changing a name here therefore changes what the hook
// receives.
QToolButton *TFrm_pz_cj::testButton(const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("测试"));
    b->setToolTip(QStringLiteral("单击测试本规则"));
    // Decided once, when the button is built. The click handler reads the static hook afresh, so
    // replacing one hook by another works for open windows, but a button built without a hook
    // stays disabled until something enables it.
    b->setEnabled(bool(runtest));
    connect(b, &QToolButton::clicked, this, [this, name] {
        if (runtest)
            runtest(this, name);
    });
    // Keeps the button in a list so that the test buttons can be handled together. The button of
    // the test tool is made separately and is not in this list.
    testbuttons << b;
    return b;
}

void TFrm_pz_cj::buildLayout()
{
    // Starts from the current font and replaces only the families, so size and weight stay. Child
    // controls inherit it unless they set a font of their own.
    QFont f = font();
    f.setFamilies(display_families(datafont));
    setFont(f);
    resize(900, 660);

    auto *root = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    root->addLayout(body, 1);

    auto *left = new QVBoxLayout;
    // Only rules are dragged; a drop moves the rule into a group.  Renames end in the window,
    // which decides whether the new text stays.
    T_cj = new TRuleTree(this);
    T_cj->ondrop = [this](QTreeWidgetItem *item, QTreeWidgetItem *target) { T_cjDragDrop(item, target); };
    T_cj->setObjectName(QStringLiteral("T_cj"));
    ruletree_setlook(T_cj);
    T_cj->setItemDelegate(
        new TRuleRenameDelegate(T_cj, [this](QTreeWidgetItem *n, const QString &typed) { T_cjEdited(n, typed); }));
    left->addWidget(T_cj, 1);
    left->addWidget(new QLabel(QStringLiteral("在上方单击鼠标右键操作更多"), this));
    btn_addcj = new QPushButton(QStringLiteral("新建规则"), this);
    btn_addcj->setObjectName(QStringLiteral("btn_addcj"));
    left->addWidget(btn_addcj);
    body->addLayout(left);

    auto *right = new QVBoxLayout;
    auto *namerow = new QHBoxLayout;
    namerow->addWidget(new QLabel(QStringLiteral("规则名称"), this));
    DBname = new QLineEdit(this);
    DBname->setObjectName(QStringLiteral("name"));
    rulename_box(DBname);
    namerow->addWidget(DBname, 1);
    btn_testtool = new QToolButton(this);
    btn_testtool->setObjectName(QStringLiteral("btn_testtool"));
    btn_testtool->setText(QStringLiteral("测试工具"));
    btn_testtool->setToolTip(QStringLiteral("使用规则测试工具"));
    btn_testtool->setEnabled(bool(runtest));
    // Works like the buttons from testButton, with a fixed name that stands for the tool and not
    // for a single box.
    connect(btn_testtool, &QToolButton::clicked, this, [this] {
        if (runtest)
            runtest(this, QStringLiteral("btn_testtool"));
    });
    namerow->addWidget(btn_testtool);
    right->addLayout(namerow);
    // addTab takes over each page, so the tab widget owns and frees it. The order of the calls
    // fixes both the order on screen and the index of each tab.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildBasic(), QStringLiteral("基本设置"));
    PageControl1->addTab(buildList(), QStringLiteral("列表设置"));
    PageControl1->addTab(buildItems(), QStringLiteral("数据项"));
    PageControl1->addTab(buildPages(), QStringLiteral("采集页"));
    PageControl1->addTab(buildSubpage(), QStringLiteral("数据分页"));
    PageControl1->addTab(buildDownload(), QStringLiteral("文件下载"));
    PageControl1->addTab(buildZhengli(), QStringLiteral("数据整理"));
    PageControl1->addTab(buildAccess(), QStringLiteral("访问设置"));
    right->addWidget(PageControl1, 1);
    body->addLayout(right, 1);

    // This box is in no layout. It is hidden explicitly because a child that is made before its
    // window appears would otherwise be shown with it, lying over the other controls.
    cjconfig = new QPlainTextEdit(this);
    cjconfig->setObjectName(QStringLiteral("cjconfig"));
    cjconfig->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Btn_ok = new QPushButton(QStringLiteral("确定"), this);
    Btn_ok->setObjectName(QStringLiteral("Btn_ok"));
    Btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    Btn_cancel->setObjectName(QStringLiteral("Btn_cancel"));
    Btn_do = new QPushButton(QStringLiteral("应用"), this);
    Btn_do->setObjectName(QStringLiteral("Btn_do"));
    Btn_do->setEnabled(false);
    for (QPushButton *b : {Btn_ok, Btn_cancel, Btn_do}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);
    connect(Btn_ok, &QPushButton::clicked, this, &TFrm_pz_cj::Btn_okClick);
    connect(Btn_cancel, &QPushButton::clicked, this, &TFrm_pz_cj::Btn_cancelClick);
    connect(Btn_do, &QPushButton::clicked, this, &TFrm_pz_cj::Btn_doClick);
    connect(btn_addcj, &QPushButton::clicked, this, &TFrm_pz_cj::additem);
    // Leaving a rule saves it first; a failed save keeps it selected.  The user's clicks and
    // cursor keys are asked about before the tree moves, so a refusal changes nothing on screen.
    T_cj->changing = [this](QTreeWidgetItem *) {
        // With m_ready off or no rule open there is nothing to save, so the move must not be held
        // up.
        if (!m_ready || !m_rule.current())
            return true;
        Cj_End();
        return m_saveok;
    };
    // A click by the user comes here after the check above, a move by code comes here directly. By
    // now the tree has already moved, so a refused save can only be answered by moving it back.
    connect(T_cj, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *cur, QTreeWidgetItem *prev) {
        if (!m_ready)
            return;
        // Moves made by the window's own commands save here (saved already: passes again).
        if (prev && cur != prev && m_rule.current()) {
            Cj_End();
            if (!m_saveok) {
                // Moving back raises this same signal again. With m_ready off the nested call
                // returns at once; otherwise it would repeat the failing save and send the
                // selection to and fro between the two items. The former value is restored, not
                // simply true.
                const bool ready = m_ready;
                m_ready = false;
                T_cj->setCurrentItem(prev);
                m_ready = ready;
                return;
            }
        }
        // Reached only when the rule being left has been saved or there was none. The item can be
        // null, since Qt also reports a tree that has lost its current item.
        T_cjChange(cur);
    });
    connect(T_cj, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (T_cj->topLevelItemCount() > 0 && T_cj->currentItem())
            renameitem();
    });
}

// Lays the page out on a grid of four columns: captions in column 0, most controls across 1 to 3.
// The counter row moves on with row++ only at the last item of a line, so items that share a line
// use the same number.
QWidget *TFrm_pz_cj::buildBasic()
{
    auto *tab = new QWidget;
    auto *l = new QGridLayout(tab);
    int row = 0;
    l->addWidget(new QLabel(QStringLiteral("网页编码:"), tab), row, 0);
    auto *csrow = new QHBoxLayout;
    charset = new QComboBox(tab);
    charset->setObjectName(QStringLiteral("charset"));
    charset->setMaxVisibleItems(20);
    for (const Charset &c : kCharsets)
        charset->addItem(QString::fromUtf8(c.name), c.value);
    csrow->addWidget(charset);
    // The caption, the box and its button sit in one widget, so a single show or hide call
    // switches them together. They start hidden.
    codepagepanel = new QWidget(tab);
    auto *cpl = new QHBoxLayout(codepagepanel);
    cpl->setContentsMargins(0, 0, 0, 0);
    cpl->addWidget(new QLabel(QStringLiteral("自定义CodePage:"), codepagepanel));
    usercodepage = new QLineEdit(codepagepanel);
    usercodepage->setObjectName(QStringLiteral("usercodepage"));
    // Nine characters hold at most 999999999, which still fits a 32-bit int.
    usercodepage->setMaxLength(9);
    usercodepage->setFixedWidth(90);
    cpl->addWidget(usercodepage);
    btn_codepagetest = new QToolButton(codepagepanel);
    btn_codepagetest->setObjectName(QStringLiteral("btn_codepagetest"));
    btn_codepagetest->setText(QStringLiteral("测试"));
    btn_codepagetest->setToolTip(QStringLiteral("单击测试CodePage"));
    cpl->addWidget(btn_codepagetest);
    codepagepanel->hide();
    csrow->addWidget(codepagepanel);
    csrow->addStretch(1);
    l->addLayout(csrow, row++, 1, 1, 3);

    Compresspage = check(QStringLiteral("Compresspage"), QStringLiteral("启用页面压缩"),
                         QStringLiteral("允许网站发送压缩(gzip)的页面，部分网站需要启用"), tab);
    RzDBCheckBox1 = check(QStringLiteral("RzDBCheckBox1"), QStringLiteral("启用页面缓存"),
                          QStringLiteral("部分网站需要启用页面缓存"), tab);
    isurlencode = check(QStringLiteral("isurlencode"), QStringLiteral("网址启用HTTP编码"),
                        QStringLiteral("多数网站需要启用，少数要求不编码网址的网站请关闭"), tab);
    RzDBCheckBox2 = check(QStringLiteral("RzDBCheckBox2"), QStringLiteral("启用POST/GET混合访问"),
                          QStringLiteral("先以POST方式带网址参数请求页面，失败时再用GET方式"), tab);
    RzDBCheckBox3 = check(QStringLiteral("RzDBCheckBox3"), QStringLiteral("使用SSL安全链接"),
                          QStringLiteral("强制使用安全链接，网站跳转到HTTPS时也适用；会使普通HTTP网址变慢"), tab);
    listnorefer = check(QStringLiteral("listnorefer"), QStringLiteral("列表网址无referer"),
                        QStringLiteral("访问列表网址时发送空的referer，而不是其自身网址"), tab);
    cbcontainheader = check(QStringLiteral("cbcontainheader"), QStringLiteral("采集页包含HTTP头信息"),
                            QStringLiteral("在每个采集页面之前加上HTTP头信息"), tab);
    const QList<QCheckBox *> boxes = {Compresspage, RzDBCheckBox1, isurlencode, RzDBCheckBox2,
                                      RzDBCheckBox3, listnorefer, cbcontainheader};
    for (int i = 0; i < boxes.size(); ++i)
        l->addWidget(boxes[i], row + i / 2, 1 + (i % 2) * 2);
    // Rounds up so that an odd last box still gets its line: seven boxes give (7 + 1) / 2 = 4
    // lines.
    row += int(boxes.size() + 1) / 2;

    l->addWidget(new QLabel(QStringLiteral("网址访问延时:"), tab), row, 0);
    auto *dl = new QHBoxLayout;
    accessdelay = spin(QStringLiteral("accessdelay"), 0, 9999, tab);
    accessdelay->setToolTip(QStringLiteral("在获取页面或文件时，两次网络访问之间等待的时间"));
    dl->addWidget(accessdelay);
    dl->addWidget(new QLabel(QStringLiteral("秒"), tab));
    dl->addStretch(1);
    l->addLayout(dl, row++, 1, 1, 3);

    l->addWidget(new QLabel(QStringLiteral("列表标题字数范围:"), tab), row, 0);
    auto *ll = new QHBoxLayout;
    DBlen_t = spin(QStringLiteral("DBlen_t"), 0, 99999, tab);
    // The upper limit starts at 1 while the lower one may be 0, so a range never ends at zero
    // characters.
    lentl = spin(QStringLiteral("lentl"), 1, 99999, tab);
    ll->addWidget(DBlen_t);
    ll->addWidget(new QLabel(QStringLiteral("至"), tab));
    ll->addWidget(lentl);
    ll->addWidget(new QLabel(QStringLiteral("字"), tab));
    ll->addStretch(1);
    l->addLayout(ll, row++, 1, 1, 3);

    auto *gnum = new QGroupBox(QStringLiteral("主列表页采集条目数量"), tab);
    auto *gl = new QHBoxLayout(gnum);
    gl->addWidget(new QLabel(QStringLiteral("指定数量:"), gnum));
    dbgetnum = spin(QStringLiteral("dbgetnum"), 1, 9999, gnum);
    dbgetnum->setToolTip(QStringLiteral("每次访问列表时最多采集的文章数量"));
    gl->addWidget(dbgetnum);
    // Collecting everything has its own box, because the number beside it starts at 1 and has no
    // value that could mean "all".
    dbgetall = check(QStringLiteral("dbgetall"), QStringLiteral("全部"), QStringLiteral("采集列表中的全部文章"), gnum);
    gl->addWidget(dbgetall);
    gl->addStretch(1);
    l->addWidget(gnum, row, 0, 1, 2);
    auto *gsort = new QGroupBox(QStringLiteral("主列表页采集顺序"), tab);
    gsort->setObjectName(QStringLiteral("dbsort"));
    gsort->setToolTip(QStringLiteral("自下向上为通常的发布顺序；也可自上向下或随机乱序"));
    auto *sl = new QHBoxLayout(gsort);
    // The ids are 0 for bottom to top, 1 for top to bottom and 2 for random order. The group box
    // carries the same object name as this button group, so a search by name has to give the type
    // as well.
    dbsort = radios(gsort, sl, QStringLiteral("dbsort"),
                    {{QStringLiteral("自下向上"), 0}, {QStringLiteral("自上向下"), 1}, {QStringLiteral("随机乱序"), 2}});
    l->addWidget(gsort, row++, 2, 1, 2);

    auto *attrhead = new QHBoxLayout;
    attrhead->addWidget(new QLabel(QStringLiteral("有效网址HTML属性名:"), tab));
    auto *help6 = newhelpbutton(QStringLiteral("Image6"), tab, [this](const QString &w) { showHelp(w); });
    attrhead->addWidget(help6);
    attrhead->addStretch(1);
    auto *lwhead = new QHBoxLayout;
    lwhead->addWidget(new QLabel(QStringLiteral("网址修正例外"), tab));
    auto *help8 = newhelpbutton(QStringLiteral("Image8"), tab, [this](const QString &w) { showHelp(w); });
    lwhead->addWidget(help8);
    lwhead->addStretch(1);
    l->addLayout(attrhead, row, 0, 1, 2);
    l->addLayout(lwhead, row++, 2, 1, 2);
    urlattr = cj_memo(QStringLiteral("urlattr"), tab);
    urlattr->setToolTip(QStringLiteral("一行一个属性名"));
    ljxzlw = cj_memo(QStringLiteral("ljxzlw"), tab);
    ljxzlw->setToolTip(QStringLiteral("一行一个"));
    l->addWidget(urlattr, row, 0, 1, 2);
    l->addWidget(ljxzlw, row, 2, 1, 2);
    // By now row is the line of the two text boxes; they take the spare height and the lines above
    // keep their size.
    l->setRowStretch(row, 1);
    return tab;
}

// The page has tabs of its own, placed at the bottom to set them apart from the main ones: the
// main list page is built here, the layered lists in buildListpages.
QWidget *TFrm_pz_cj::buildList()
{
    auto *outer = new QWidget;
    auto *ol = new QVBoxLayout(outer);
    auto *inner = new QTabWidget(outer);
    inner->setObjectName(QStringLiteral("listtabs"));
    inner->setTabPosition(QTabWidget::South);
    ol->addWidget(inner);
    auto *tab = new QWidget;
    auto *l = new QGridLayout(tab);
    auto help = [this, tab](const QString &name) {
        return newhelpbutton(name, tab, [this](const QString &w) { showHelp(w); });
    };
    auto *urlhead = new QHBoxLayout;
    urlhead->addWidget(new QLabel(QStringLiteral("列表网址 *"), tab));
    urlhead->addWidget(help(QStringLiteral("Image1")));
    urlhead->addStretch(1);
    l->addLayout(urlhead, 0, 0);
    DBMUrllist = cj_memo(QStringLiteral("DBMUrllist"), tab);
    DBMUrllist->setToolTip(QStringLiteral("一行一个列表网址，采集时轮流使用"));
    l->addWidget(DBMUrllist, 1, 0, 1, 2);
    btn_autolist = new QToolButton(tab);
    btn_autolist->setObjectName(QStringLiteral("btn_autolist"));
    btn_autolist->setText(QStringLiteral("添加自动列表"));
    l->addWidget(btn_autolist, 0, 1, Qt::AlignRight);
    // Builds one rule box with its heading, and derives everything from the name of the test
    // button. "TB2_1" gives the help button Image4, a tag button named "TB2" and the member TB2; a
    // name that is neither "TB2_1" nor "TB3_1" falls through to TB4. Each field takes two grid
    // lines, the heading at row and the box at row + 1, hence the calls with 2, 4 and 6.
    auto field = [&](int row, const QString &caption, QPlainTextEdit *m, const QString &test) {
        auto *h = new QHBoxLayout;
        h->addWidget(new QLabel(caption, tab));
        h->addWidget(help(test == QLatin1String("TB2_1")   ? QStringLiteral("Image4")
                          : test == QLatin1String("TB3_1") ? QStringLiteral("Image2")
                                                           : QStringLiteral("imgbtn_listurl")));
        h->addStretch(1);
        auto *tb = new QToolButton(tab);
        // remove works in place and test is const, so a copy is cut: "TB3_1" becomes "TB3".
        tb->setObjectName(QString(test).remove(QStringLiteral("_1")));
        tb->setPopupMode(QToolButton::MenuButtonPopup);
        h->addWidget(tb);
        (test == QLatin1String("TB2_1") ? TB2 : test == QLatin1String("TB3_1") ? TB3 : TB4) = tb;
        h->addWidget(testButton(test, tab));
        l->addLayout(h, row, 0, 1, 2);
        l->addWidget(m, row + 1, 0, 1, 2);
    };
    // The boxes must be made before the calls of field, which receives the pointer by value and
    // puts that box into the grid.
    DBRLlist = cj_memo(QStringLiteral("DBRLlist"), tab);
    DBMemo4 = cj_memo(QStringLiteral("DBMemo4"), tab);
    dbedit4 = cj_memo(QStringLiteral("dbedit4"), tab, true);
    field(2, QStringLiteral("列表区域规则"), DBRLlist, QStringLiteral("TB2_1"));
    field(4, QStringLiteral("列表分析规则 *"), DBMemo4, QStringLiteral("TB3_1"));
    field(6, QStringLiteral("网址合成"), dbedit4, QStringLiteral("TB4_1"));
    inner->addTab(tab, QStringLiteral("主列表页"));
    inner->addTab(buildListpages(), QStringLiteral("多层列表"));
    return outer;
}

// Offers two ways to find the further pages of an article, each on an inner tab with its own
// switch and its own choice of the page it belongs to: counting through numbers, or collecting the
// addresses from the page.
QWidget *TFrm_pz_cj::buildSubpage()
{
    auto *tab = new QWidget;
    auto *outer = new QVBoxLayout(tab);
    subpagetabs = new QTabWidget(tab);
    subpagetabs->setObjectName(QStringLiteral("subpagetabs"));
    subpagetabs->setTabPosition(QTabWidget::South);
    outer->addWidget(subpagetabs);
    // The whole text must consist of digits and points, and an empty box passes. The validator
    // holds back typing only: text set from code is not checked by it, though it is still cut to
    // the maximum length.
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), tab);

    tablogic = new QWidget;
    auto *a = new QGridLayout(tablogic);
    subpageflag2 = check(QStringLiteral("subpageflag2"), QStringLiteral("使用逻辑方式"), QString(), tablogic);
    a->addWidget(subpageflag2, 0, 0);
    auto *help5 = newhelpbutton(QStringLiteral("Image5"), tablogic, [this](const QString &w) { showHelp(w); });
    a->addWidget(help5, 0, 3, Qt::AlignRight);
    a->addWidget(new QLabel(QStringLiteral("所属采集页:"), tablogic), 1, 0);
    spfrompage = new QComboBox(tablogic);
    spfrompage->setObjectName(QStringLiteral("spfrompage"));
    a->addWidget(spfrompage, 1, 1, 1, 3);
    auto *h6 = new QHBoxLayout;
    h6->addWidget(new QLabel(QStringLiteral("当前网址分解"), tablogic));
    h6->addStretch(1);
    // The tag buttons of this page are not kept in members; they can be reached by their object
    // names only.
    h6->addWidget(tagButton(QStringLiteral("TB6"), tablogic));
    h6->addWidget(testButton(QStringLiteral("TB6_1"), tablogic));
    a->addLayout(h6, 2, 0, 1, 4);
    subpageRL2 = cj_memo(QStringLiteral("subpageRL2"), tablogic, true);
    a->addWidget(subpageRL2, 3, 0, 1, 4);
    subpagestart = new QLineEdit(tablogic);
    subpagestart->setObjectName(QStringLiteral("subpagestart"));
    subpageend = new QLineEdit(tablogic);
    subpageend->setObjectName(QStringLiteral("subpageend"));
    for (QLineEdit *e : {subpagestart, subpageend}) {
        e->setMaxLength(19);
        e->setValidator(digits);
    }
    subpagestep = new QLineEdit(tablogic);
    subpagestep->setObjectName(QStringLiteral("subpagestep"));
    subpagestep->setMaxLength(15);
    // No point is accepted here, unlike in the two boxes above: the step is a whole number or
    // empty.
    subpagestep->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), tab));
    auto *nums = new QHBoxLayout;
    nums->addWidget(new QLabel(QStringLiteral("起始编号"), tablogic));
    nums->addWidget(subpagestart);
    nums->addWidget(new QLabel(QStringLiteral("结束编号"), tablogic));
    nums->addWidget(subpageend);
    nums->addWidget(new QLabel(QStringLiteral("分页增量:"), tablogic));
    nums->addWidget(subpagestep);
    nums->addWidget(new QLabel(QStringLiteral("步长"), tablogic));
    a->addLayout(nums, 4, 0, 1, 4);
    auto *h7 = new QHBoxLayout;
    h7->addWidget(new QLabel(QStringLiteral("分页网址合成"), tablogic));
    h7->addStretch(1);
    h7->addWidget(tagButton(QStringLiteral("TB7"), tablogic));
    h7->addWidget(testButton(QStringLiteral("TB7_1"), tablogic));
    a->addLayout(h7, 5, 0, 1, 4);
    subpageurl2 = cj_memo(QStringLiteral("subpageurl2"), tablogic, true);
    a->addWidget(subpageurl2, 6, 0, 1, 4);
    a->addWidget(new QLabel(QStringLiteral("分页特征码"), tablogic), 7, 0);
    auto *v1 = new QHBoxLayout;
    // The ids carry the meaning, not the positions: the first button here has id 1 and the second
    // id 0. In the next pair the first button has id 0, so code must go by the id and not by the
    // place in the row.
    spcodevalid = radios(tablogic, v1, QStringLiteral("spcodevalid"),
                         {{QStringLiteral("有效页"), 1}, {QStringLiteral("无效页"), 0}});
    a->addLayout(v1, 7, 1);
    a->addWidget(new QLabel(QStringLiteral("尾页特征码"), tablogic), 7, 2);
    auto *v2 = new QHBoxLayout;
    spendcodevalid = radios(tablogic, v2, QStringLiteral("spendcodevalid"),
                            {{QStringLiteral("非尾页"), 0}, {QStringLiteral("是尾页"), 1}});
    a->addLayout(v2, 7, 3);
    subpagecode = cj_memo(QStringLiteral("subpagecode"), tablogic);
    subpageendcode = cj_memo(QStringLiteral("subpageendcode"), tablogic);
    a->addWidget(subpagecode, 8, 0, 1, 2);
    a->addWidget(subpageendcode, 8, 2, 1, 2);
    subpagetabs->addTab(tablogic, QStringLiteral("逻辑方式"));

    tabcollect = new QWidget;
    auto *b = new QGridLayout(tabcollect);
    subpageflag = check(QStringLiteral("subpageflag"), QStringLiteral("使用采集方式"), QString(), tabcollect);
    b->addWidget(subpageflag, 0, 0);
    auto *help7 = newhelpbutton(QStringLiteral("Image7"), tabcollect, [this](const QString &w) { showHelp(w); });
    b->addWidget(help7, 0, 3, Qt::AlignRight);
    b->addWidget(new QLabel(QStringLiteral("所属采集页:"), tabcollect), 1, 0);
    spfrompage2 = new QComboBox(tabcollect);
    spfrompage2->setObjectName(QStringLiteral("spfrompage2"));
    b->addWidget(spfrompage2, 1, 1);
    b->addWidget(new QLabel(QStringLiteral("最大分页数:"), tabcollect), 1, 2);
    RzDBNumericEdit1 = spin(QStringLiteral("RzDBNumericEdit1"), 2, 2000, tabcollect);
    b->addWidget(RzDBNumericEdit1, 1, 3);
    auto rowwith = [&](int row, const QString &caption, const QString &test) {
        auto *h = new QHBoxLayout;
        h->addWidget(new QLabel(caption, tabcollect));
        h->addStretch(1);
        h->addWidget(tagButton(QString(test).remove(QStringLiteral("_1")), tabcollect));
        h->addWidget(testButton(test, tabcollect));
        b->addLayout(h, row, 0, 1, 4);
    };
    DBMRLpage = cj_memo(QStringLiteral("DBMRLpage"), tabcollect);
    DBMRLpageurl = cj_memo(QStringLiteral("DBMRLpageurl"), tabcollect);
    dbeURLpage = cj_memo(QStringLiteral("dbeURLpage"), tabcollect, true);
    rowwith(2, QStringLiteral("分页区域规则"), QStringLiteral("TB8_1"));
    b->addWidget(DBMRLpage, 3, 0, 1, 4);
    rowwith(4, QStringLiteral("分页分析规则"), QStringLiteral("TB9_1"));
    b->addWidget(DBMRLpageurl, 5, 0, 1, 4);
    rowwith(6, QStringLiteral("分页网址合成"), QStringLiteral("TB10_1"));
    b->addWidget(dbeURLpage, 7, 0, 1, 4);
    subpagetabs->addTab(tabcollect, QStringLiteral("采集方式"));
    // Connected only after both tabs are in. Adding the first tab to an empty QTabWidget already
    // changes the current one, and subpage_init would then run before the controls of the second
    // page exist.
    connect(subpagetabs, &QTabWidget::currentChanged, this, [this] { subpage_init(); });
    return tab;
}

QWidget *TFrm_pz_cj::buildDownload()
{
    auto *tab = new QWidget;
    auto *l = new QGridLayout(tab);
    l->addWidget(colored(QStringLiteral("通过下方设置可以下载各种类型文件，但使用动态下载会导致系统稳定性和速度降低"),
                         QColor(128, 0, 0), tab),
                 0, 0, 1, 2);
    DBdown = check(QStringLiteral("DBdown"), QStringLiteral("启用下载"), QString(), tab);
    l->addWidget(DBdown, 1, 0);
    auto *help14 = newhelpbutton(QStringLiteral("Image14"), tab, [this](const QString &w) { showHelp(w); });
    l->addWidget(help14, 1, 1, Qt::AlignRight);
    // The two short lists stand side by side, while the list of addresses below spans both
    // columns, since its lines are longer.
    DBfiletype = cj_memo(QStringLiteral("DBfiletype"), tab);
    DBfiletype->setToolTip(QStringLiteral("一行一个扩展名"));
    DBfiledownurl = cj_memo(QStringLiteral("DBfiledownurl"), tab);
    DBfiledownurl->setToolTip(QStringLiteral("一行一个网址或网址的一部分"));
    filedownsign = cj_memo(QStringLiteral("filedownsign"), tab);
    filedownsign->setToolTip(QStringLiteral("一行一个属性名"));
    l->addWidget(new QLabel(QStringLiteral("下载文件扩展名:"), tab), 2, 0);
    l->addWidget(new QLabel(QStringLiteral("文件网址HTML属性名:"), tab), 2, 1);
    l->addWidget(DBfiletype, 3, 0);
    l->addWidget(filedownsign, 3, 1);
    l->addWidget(new QLabel(QStringLiteral("动态下载Url:"), tab), 4, 0, 1, 2);
    l->addWidget(DBfiledownurl, 5, 0, 1, 2);
    return tab;
}

// Takes the page from the hook when there is one. An empty hook and a hook that returns null both
// end in a plain page with a caption, so zhenglipage is set in every case.
QWidget *TFrm_pz_cj::buildZhengli()
{
    auto *tab = new QWidget;
    auto *l = new QVBoxLayout(tab);
    l->setContentsMargins(0, 0, 0, 0);
    if (zhengli_page)
        zhenglipage = zhengli_page(this, tab);
    if (!zhenglipage) {
        zhenglipage = new QWidget(tab);
        auto *pl = new QVBoxLayout(zhenglipage);
        pl->addWidget(new QLabel(QStringLiteral("数据整理"), zhenglipage));
        pl->addStretch(1);
    }
    l->addWidget(zhenglipage);
    // The group test and the help panel stand in the row of the grid's buttons.
    QHBoxLayout *row = nullptr;
    // Only a real TCjZhengliPage offers a row for its buttons. For a page of another type, or one
    // whose row is null, a new row is made below the page.
    if (auto *real = qobject_cast<TCjZhengliPage *>(zhenglipage))
        row = real->toolrow;
    if (!row) {
        row = new QHBoxLayout;
        // This stretch is also the last item that the insertion below counts on.
        row->addStretch(1);
        l->addLayout(row);
    }
    // Puts the test button before the last item of the row. In the row made above, count() is 1,
    // so the button goes to index 0, left of the stretch, and the help button is then added to the
    // right of it.
    row->insertWidget(row->count() - 1, testButton(QStringLiteral("TB13_1"), zhenglipage));
    row->addWidget(newhelpbutton(QStringLiteral("Image10"), zhenglipage, [this](const QString &w) { showHelp(w); }));
    return tab;
}

QWidget *TFrm_pz_cj::buildAccess()
{
    auto *tab = new QWidget;
    auto *l = new QGridLayout(tab);
    l->addWidget(new QLabel(QStringLiteral("登录网址(获取Cookies):"), tab), 0, 0, 1, 2);
    DBURLlogin = cj_memo(QStringLiteral("DBURLlogin"), tab, true);
    l->addWidget(DBURLlogin, 1, 0, 1, 2);
    btn_login = new QPushButton(QStringLiteral("获取Cookies"), tab);
    btn_login->setObjectName(QStringLiteral("btn_login"));
    l->addWidget(btn_login, 1, 2);
    auto *ch = new QHBoxLayout;
    ch->addWidget(new QLabel(QStringLiteral("访问Cookies:"), tab));
    auto *help19 = newhelpbutton(QStringLiteral("Image19"), tab, [this](const QString &w) { showHelp(w); });
    ch->addWidget(help19);
    ch->addStretch(1);
    cbsyncookies = check(QStringLiteral("cbsyncookies"), QStringLiteral("自动更新Cookies"), QString(), tab);
    ch->addWidget(cbsyncookies);
    l->addLayout(ch, 2, 0, 1, 3);
    lgcookies = cj_memo(QStringLiteral("lgcookies"), tab);
    // Undoes the setting of cj_memo for this box: cookies form one long line, which would
    // otherwise run out of sight.
    lgcookies->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    l->addWidget(lgcookies, 3, 0, 1, 3);
    auto *uh = new QHBoxLayout;
    uh->addWidget(new QLabel(QStringLiteral("访问标识(UserAgent):"), tab));
    auto *help3 = newhelpbutton(QStringLiteral("Image3"), tab, [this](const QString &w) { showHelp(w); });
    uh->addWidget(help3);
    uh->addStretch(1);
    l->addLayout(uh, 4, 0, 1, 3);
    useragents = new QListWidget(tab);
    useragents->setObjectName(QStringLiteral("useragents"));
    useragents->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The triggers alone are not enough: Qt edits only items that have the flag ItemIsEditable,
    // which a new QListWidgetItem lacks, so whoever adds a row has to set it.
    useragents->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    l->addWidget(useragents, 5, 0, 1, 2);
    auto *ub = new QVBoxLayout;
    // Makes a button, adds it to the column at the right and returns it for connect. It captures
    // the locals by reference, so it may be used only within this function.
    auto button = [&](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, tab);
        b->setObjectName(name);
        b->setAutoDefault(false);
        ub->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("btn_uaadd"), QStringLiteral("增加行")), &QPushButton::clicked, this,
            &TFrm_pz_cj::addUseragentRow);
    connect(button(QStringLiteral("btn_uadel"), QStringLiteral("删除行")), &QPushButton::clicked, this, [this] {
        // Deleting a QListWidgetItem also takes it out of its list. selectedItems returns a
        // separate list, so the loop is not disturbed when the selection shrinks.
        qDeleteAll(useragents->selectedItems());
        changed();
    });
    connect(button(QStringLiteral("btn_uaedit"), QStringLiteral("编辑行")), &QPushButton::clicked, this, [this] {
        // There is no current item while the list is empty, and editItem needs a real one.
        if (QListWidgetItem *it = useragents->currentItem())
            useragents->editItem(it);
    });
    // The browser of this program stands for the system's own one.
    connect(button(QStringLiteral("btn_ie"), QStringLiteral("本机IE")), &QPushButton::clicked, this,
            [this] { addUseragent(program_browserprofile()->httpUserAgent()); });
    // Each entry holds the object name, the caption and the text to add, in that order. A further
    // preset needs only a further entry, since the loop below makes its button.
    static const char *const presets[][3] = {
        {"btn_chrome", "Chrome",
         "Mozilla/5.0 (Windows NT 5.2) AppleWebKit/534.30 (KHTML, like Gecko) Chrome/12.0.742.122 Safari/534.30"},
        {"btn_firefox", "Firefox", "Mozilla/5.0 (Windows NT 5.1; rv:5.0) Gecko/20100101 Firefox/5.0"},
        {"btn_opera", "Opera", "Opera/9.80 (Windows NT 5.1; U; zh-cn) Presto/2.9.168 Version/11.50"},
        {"btn_Android", "Android",
         "Mozilla/5.0 (Linux; Android 4.1.1; Nexus 7 Build/JRO03S) AppleWebKit/535.19 (KHTML, like Gecko) "
         "Chrome/18.0.1025.166 Safari/535.19"},
        {"btn_iphone", "IPhone",
         "Mozilla/5.0 (iPhone; CPU iPhone OS 6_0 like Mac OS X) AppleWebKit/536.26 (KHTML, like Gecko) Version/6.0 "
         "Mobile/10A403 Safari/8536.25"},
        {"btn_wp", "WP",
         "Mozilla/5.0 (compatible; MSIE 9.0; Windows Phone OS 7.5; Trident/5.0; IEMobile/9.0; NOKIA; Lumia 920)"},
        {"btn_ipad", "IPad",
         "Mozilla/5.0 (iPad; U; CPU OS 4_3_3 like Mac OS X; zh-cn) AppleWebKit/533.17.9 (KHTML, like Gecko) "
         "Mobile/8J2 "},
    };
    for (const auto &p : presets) {
        // The handler keeps its own copy of the text, because it runs long after the loop variable
        // is gone.
        const QString row = QString::fromLatin1(p[2]);
        connect(button(QString::fromLatin1(p[0]), QString::fromLatin1(p[1])), &QPushButton::clicked, this,
                [this, row] { addUseragent(row); });
    }
    ub->addStretch(1);
    l->addLayout(ub, 5, 2);
    // Of the spare height the cookies get one part and the list of user agents two.
    l->setRowStretch(3, 1);
    l->setRowStretch(5, 2);
    return tab;
}
