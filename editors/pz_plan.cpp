// The plan editor: creation, layout and registration with the main window.
#include "editors/pz_plan.h"
#include "core/dm.h"
#include "core/msg.h"
#include "core/sqldb.h"
#include "core/ui/grouptree_ui.h"
#include "editors/help.h"
#include "editors/pz_plan_picker.h"
#include "engine/work.h"
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QTabWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the plan editor window, opens it on the stored plans and offers it to the main window.
// The constructor creates the controls first, then opens the plan row, and only then fills the
// tree and shows the selected plan, because each step uses what the one before made. Frm_plan
// points at the living window from the start of its constructor to its destructor, and
// pz_plan_open relies on that to find the window it has just created. While the window is open,
// moveto takes the row binding from plan to plan, saving the edits of the plan it leaves. The
// table of rule kinds ties the three rule pickers to their columns and editors.
TFrm_plan *Frm_plan = nullptr;
QString planchanges;

namespace {

// The range is enforced by the box itself, so value() cannot return a number outside min and max.
QSpinBox *number_box(QWidget *parent, const QString &name, int min, int max)
{
    auto *b = new QSpinBox(parent);
    b->setObjectName(name);
    b->setRange(min, max);
    b->setButtonSymbols(QAbstractSpinBox::NoButtons);
    b->setFixedWidth(70);
    return b;
}

QCheckBox *check_box(QWidget *parent, const QString &name, const QString &caption)
{
    auto *c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

// Radio buttons in a row; each button's id is the value it stands for.
QButtonGroup *radio_row(QWidget *parent, const QString &name, const QList<QPair<QString, int>> &choices,
                        QHBoxLayout *row)
{
    // A button group is exclusive by default, so checking one button clears the others. The group
    // only manages the buttons; the layout places them.
    auto *g = new QButtonGroup(parent);
    g->setObjectName(name);
    for (const auto &c : choices) {
        auto *r = new QRadioButton(c.first, parent);
        // The id is given explicitly because Qt would otherwise number the buttons itself with
        // negative ids. Changing an id changes the value that the choice stands for, while
        // changing the order of the list only moves the button on screen.
        g->addButton(r, c.second);
        row->addWidget(r);
    }
    row->addStretch(1);
    return g;
}

// Packs widgets into one form field. Adding them to the layout makes the new row widget their
// parent, so callers may create them on the page first. With stretch off no filler is added, which
// lets a picker or path box take the spare width.
QWidget *row_of(QWidget *parent, const QList<QWidget *> &widgets, bool stretch = true)
{
    auto *w = new QWidget(parent);
    auto *h = new QHBoxLayout(w);
    // Without this the default margins would indent the row against fields placed directly in the
    // form.
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget *x : widgets)
        h->addWidget(x);
    if (stretch)
        h->addStretch(1);
    return w;
}

QLabel *required(const QString &caption, QWidget *parent)
{
    // The label detects the font tag and switches to rich text, which makes the star red. The
    // caption is then read as markup too, so it must not hold characters such as a less-than sign.
    return new QLabel(caption + QStringLiteral("<font color=\"#ff0000\">*</font>"), parent);
}

} // namespace

TFrm_plan::TFrm_plan(QWidget *parent) : QDialog(parent)
{
    // Set before anything else: pz_plan_open drops the result of new and reads this pointer
    // instead, and code reached during construction can already find the window.
    Frm_plan = this;
    setObjectName(QStringLiteral("Frm_plan"));
    setWindowTitle(QStringLiteral("方案设定"));
    QFont f = font();
    // Only the family is replaced; size and weight stay those of the default font.
    if (!datafont.isEmpty())
        f.setFamily(datafont);
    setFont(f);
    // T_plan and the other control members are null until this has run, so it comes before every
    // step that works on the controls.
    buildLayout();
    wireControls();

    cjchanged.clear();
    fillpickers();
    if (DM && DM->FQwork)
        DM->FQwork->clear();
    m_initok = openplans();
    // Closing stores the plan selected only when it differs from this: with nothing to
    // change, a database held by another program does not keep the window waiting.
    if (m_initok) {
        const QVariant rec = sql::scalar(sql::db(TDM::base_connection()), QStringLiteral("select recplan from base"));
        // An empty column counts as plan 0, whereas an invalid result leaves the member at -1, its
        // mark for not known.
        if (rec.isValid())
            m_storedrecplan = rec.isNull() ? 0 : rec.toLongLong();
        ruletree_init(T_plan, QStringLiteral("plan"), m_treeready);
        // The tree has selected the remembered plan (or the last one) before it was ready.
        treechange(T_plan->currentItem(), nullptr);
    } else {
        msgbox(QStringLiteral("数据初始失败，请确认没有其他应用程序打开数据库！"));
    }
    // Set last, after success and failure alike, so that code testing it can tell calls made
    // during construction from later ones.
    m_created = true;
}

TFrm_plan::~TFrm_plan()
{
    // The child widgets are deleted only after this body ends, so the tree still exists here.
    ruletree_endrenames(T_plan);
    // Clears the pointer only when it names this window, so another window that has taken it over
    // is not lost.
    if (Frm_plan == this)
        Frm_plan = nullptr;
}

void TFrm_plan::buildLayout()
{
    resize(860, 560);
    auto *main = new QVBoxLayout(this);
    auto *split = new QSplitter(Qt::Horizontal, this);
    main->addWidget(split, 1);

    auto *left = new QWidget(split);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    T_plan = new TRuleTree(left);
    T_plan->setObjectName(QStringLiteral("T_plan"));
    lv->addWidget(T_plan, 1);
    Btn_newplan = new QPushButton(QStringLiteral("新建方案"), left);
    Btn_newplan->setObjectName(QStringLiteral("Btn_newplan"));
    lv->addWidget(Btn_newplan);
    lv->addWidget(new QLabel(QStringLiteral("在上方单击鼠标右键操作更多"), left));
    // Works on T_plan, so it must come after the tree has been created above.
    buildTree();

    auto *right = new QWidget(split);
    auto *rv = new QVBoxLayout(right);
    rv->setContentsMargins(0, 0, 0, 0);
    auto *namerow = new QHBoxLayout;
    namerow->addWidget(new QLabel(QStringLiteral("方案名称："), right));
    Lname = new QLabel(right);
    Lname->setObjectName(QStringLiteral("name"));
    QPalette p = Lname->palette();
    p.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Lname->setPalette(p);
    namerow->addWidget(Lname, 1);
    rv->addLayout(namerow);
    PageControl = new QTabWidget(right);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    // The pages are created without a parent; addTab hands them to the tab control, which deletes
    // them with the window.
    PageControl->addTab(buildBasic(), QStringLiteral("基本"));
    PageControl->addTab(buildFiles(), QStringLiteral("文件"));
    PageControl->addTab(buildTiming(), QStringLiteral("定时"));
    PageControl->addTab(buildLog(), QStringLiteral("日志"));
    rv->addWidget(PageControl, 1);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    // 220 and 640 add up to the starting width of 860. With the stretch factors 0 and 1, later
    // changes of the window width go to the settings side and the tree keeps its width.
    split->setSizes({220, 640});

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    Btn_ok = new QPushButton(QStringLiteral("确定"), this);
    Btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    Btn_apply = new QPushButton(QStringLiteral("应用"), this);
    Btn_ok->setObjectName(QStringLiteral("Btn_ok"));
    Btn_cancel->setObjectName(QStringLiteral("Btn_cancel"));
    Btn_apply->setObjectName(QStringLiteral("Btn_apply"));
    Btn_ok->setDefault(true);
    Btn_apply->setEnabled(false);
    for (QPushButton *b : {Btn_ok, Btn_cancel, Btn_apply})
        buttons->addWidget(b);
    main->addLayout(buttons);
}

QWidget *TFrm_plan::buildBasic()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    for (const PlanRuleKind &k : plan_rulekinds()) {
        // References to the window's own members, reached through the member pointers of the
        // table, so the assignments below fill them. For the kind "key", pk is rulemg and btn is
        // Btn_mg. A new kind needs its own pair of members in the table.
        TRulePicker *&pk = this->*k.picker;
        QPushButton *&btn = this->*k.button;
        const QString caption = k.word + QStringLiteral("规则:");
        pk = new TRulePicker(k.kind, page);
        pk->setObjectName(k.column);
        btn = new QPushButton(QStringLiteral("..."), page);
        btn->setFixedWidth(32);
        btn->setToolTip(caption);
        auto *w = row_of(page, {pk, btn}, false);
        pk->setMinimumWidth(260);
        form->addRow(required(caption, page), w);
    }

    plandelay = number_box(page, QStringLiteral("plandelay"), 0, 99999);
    plandelaymax = new QLineEdit(page);
    plandelaymax->setObjectName(QStringLiteral("plandelaymax"));
    plandelaymax->setMaxLength(5);
    // The validator accepts digits up to 99999 but does not stop the box from being emptied, so
    // readers of the text must expect an empty string as well as a number.
    plandelaymax->setValidator(new QIntValidator(0, 99999, plandelaymax));
    plandelaymax->setFixedWidth(70);
    form->addRow(QStringLiteral("采集间隔:"), row_of(page, {plandelay, new QLabel(QStringLiteral("秒 —"), page),
                                                      plandelaymax, new QLabel(QStringLiteral("秒"), page)}));

    dayaction = number_box(page, QStringLiteral("dayaction"), 0, 99999);
    dayaction->setToolTip(QStringLiteral("本项用于自动工作时此方案每天的执行次数限定，手动采集不受次数限制，0为不限制每日自动执行次数"));
    form->addRow(QStringLiteral("方案执行次数:"),
                 row_of(page, {dayaction, new QLabel(QStringLiteral("/天"), page),
                               new QLabel(QStringLiteral("0为不限制"), page)}));
    postnum = number_box(page, QStringLiteral("postnum"), 0, 99999);
    form->addRow(QStringLiteral("文章发布数:"),
                 row_of(page, {postnum, new QLabel(QStringLiteral("/篇/方案"), page),
                               new QLabel(QStringLiteral("0为不限制"), page)}));

    auto *sortrow = new QHBoxLayout;
    postsort = radio_row(page, QStringLiteral("postsort"),
                         {{QStringLiteral("先发布文章"), 0}, {QStringLiteral("先上传文件"), 1}}, sortrow);
    auto *sortlabel = new QLabel(QStringLiteral("发布顺序:"), page);
    sortlabel->setToolTip(QStringLiteral("调整文件上传和文章发布的顺序"));
    // A button group is not a widget and cannot hold a tooltip, so the label's text is copied to
    // each radio button.
    for (QAbstractButton *b : postsort->buttons())
        b->setToolTip(sortlabel->toolTip());
    form->addRow(sortlabel, sortrow);

    selfchk = check_box(page, QStringLiteral("selfchk"), QStringLiteral("文章重复检查范围仅限本方案"));
    // The empty caption keeps the check box in the field column, in line with the controls above.
    form->addRow(QString(), selfchk);
    auto *modrow = new QHBoxLayout;
    // The ids do not follow the order on screen: the first button, no check, is 3, and the check
    // by address is 0. Use the id, not the position, when reading or setting the mode.
    chkmode = radio_row(page, QStringLiteral("chkmode"),
                        {{QStringLiteral("不检查重复"), 3}, {QStringLiteral("按网址检查"), 0},
                         {QStringLiteral("按标题检查"), 1}, {QStringLiteral("网址和标题"), 2}},
                        modrow);
    form->addRow(QStringLiteral("本地检查模式:"), modrow);
    nosaveclist = check_box(page, QStringLiteral("nosaveclist"), QStringLiteral("不保存已发布文章记录"));
    nosaveclist->setToolTip(QStringLiteral("发布成功的文章，将在下一次执行本方案时从已发布文章列表自动删除记录\n"
                                           "选择本项时，本地文章重复检查效果将受到影响。"));
    form->addRow(QString(), nosaveclist);
    return page;
}

QWidget *TFrm_plan::buildFiles()
{
    auto *page = new QWidget;
    auto *form = new QFormLayout(page);
    forcepost = check_box(page, QStringLiteral("forcepost"), QStringLiteral("文件传送失败时强制发布文章"));
    deldownfile = check_box(page, QStringLiteral("deldownfile"), QStringLiteral("发布后本地自动删除下载文件"));
    delerrfile = check_box(page, QStringLiteral("delerrfile"), QStringLiteral("图片下载失败时删除图片代码"));
    keepfilename = check_box(page, QStringLiteral("keepfilename"), QStringLiteral("使用下载文件原名"));
    for (QCheckBox *c : {forcepost, deldownfile, delerrfile, keepfilename})
        form->addRow(QString(), c);
    prename = new QLineEdit(page);
    prename->setObjectName(QStringLiteral("prename"));
    prename->setFixedWidth(160);
    form->addRow(QStringLiteral("自动命名前缀:"), row_of(page, {prename}));
    filepath = new QLineEdit(page);
    filepath->setObjectName(QStringLiteral("filepath"));
    filepath->setToolTip(QStringLiteral("下载文件在本地的保存位置"));
    Btn_filepath = new QPushButton(QStringLiteral("浏览.."), page);
    Btn_filepath->setObjectName(QStringLiteral("Btn_filepath"));
    auto *help = new QToolButton(page);
    help->setObjectName(QStringLiteral("Help_files"));
    help->setText(QStringLiteral("?"));
    // The signal carries a checked flag that showHelp does not take; Qt drops the extra argument.
    connect(help, &QToolButton::clicked, this, &TFrm_plan::showHelp);
    form->addRow(QStringLiteral("本地下载目录:"), row_of(page, {filepath, Btn_filepath, help}, false));
    filesubpath = new QLineEdit(page);
    filesubpath->setObjectName(QStringLiteral("filesubpath"));
    form->addRow(QStringLiteral("下载子目录:"), filesubpath);
    const QList<QPair<QString, QString>> subs = {
        {QStringLiteral("年\\月"), QStringLiteral("目录格式：yyyy\\mm\\")},
        {QStringLiteral("年月\\日"), QStringLiteral("目录格式：yyyymm\\dd\\")},
        {QStringLiteral("年\\月日"), QStringLiteral("目录格式：yyyy\\mmdd\\")},
        {QStringLiteral("年\\月\\日"), QStringLiteral("目录格式：yyyy\\mm\\dd\\")},
        {QStringLiteral("时间"), QStringLiteral("使用日期标记设置更多格式")},
        {QStringLiteral("数据项"), QStringLiteral("引用数据项取值")}};
    // A second list of the same buttons, needed because row_of takes QWidget pointers and a list
    // of QPushButton pointers does not convert to that.
    QList<QWidget *> row;
    for (const auto &s : subs) {
        auto *b = new QPushButton(s.first, page);
        b->setToolTip(s.second);
        // These buttons have no object name, so their position here identifies them: 0 is 年\月 and
        // 5 is 数据项. Reordering the list above shifts these positions.
        subpathbuttons << b;
        row << b;
    }
    form->addRow(QString(), row_of(page, row));
    auto *samerow = new QHBoxLayout;
    // Here too the ids differ from the order shown: skip is 1, overwrite is 2 and rename, the last
    // button, is 0.
    samefile = radio_row(page, QStringLiteral("samefile"),
                         {{QStringLiteral("跳过"), 1}, {QStringLiteral("覆盖"), 2}, {QStringLiteral("更名"), 0}}, samerow);
    form->addRow(QStringLiteral("目录同名文件:"), samerow);
    return page;
}

QWidget *TFrm_plan::buildTiming()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    istime = check_box(page, QStringLiteral("istime"), QStringLiteral("启用方案定时"));
    v->addWidget(istime);
    auto *form = new QFormLayout;
    starttime = new QTimeEdit(page);
    endtime = new QTimeEdit(page);
    starttime->setObjectName(QStringLiteral("starttime"));
    endtime->setObjectName(QStringLiteral("endtime"));
    for (QTimeEdit *t : {starttime, endtime})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    form->addRow(QStringLiteral("起始时间:"), row_of(page, {starttime}));
    form->addRow(QStringLiteral("结束时间:"), row_of(page, {endtime}));
    v->addLayout(form);
    // Shown Monday first; numbered as the timing window counts them (1 Sunday ... 7 Saturday).
    const QStringList days = {QString(), QStringLiteral("星期日"), QStringLiteral("星期一"), QStringLiteral("星期二"),
                              QStringLiteral("星期三"), QStringLiteral("星期四"), QStringLiteral("星期五"),
                              QStringLiteral("星期六")};
    auto *grid = new QGridLayout;
    int at = 0;
    // Fills a grid four columns wide. Monday (n = 2) comes at 0, row 0, column 0; Friday (n = 6)
    // at 4, row 1, column 0; Sunday (n = 1) at 6, row 1, column 2. week[0] is not created and
    // stays null, so loops over the array must start at 1.
    for (int n : {2, 3, 4, 5, 6, 7, 1}) {
        week[n] = check_box(page, QStringLiteral("week%1").arg(n), days[n]);
        week[n]->setChecked(true);
        grid->addWidget(week[n], at / 4, at % 4);
        ++at;
    }
    v->addLayout(grid);
    v->addStretch(1);
    return page;
}

QWidget *TFrm_plan::buildLog()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    log_use = check_box(page, QStringLiteral("log_use"), QStringLiteral("启用日志"));
    v->addWidget(log_use);

    auto *content = new QGroupBox(QStringLiteral("日志内容"), page);
    auto *cf = new QFormLayout(content);
    auto *typerow = new QHBoxLayout;
    log_type = radio_row(content, QStringLiteral("log_type"),
                         {{QStringLiteral("全部"), 0}, {QStringLiteral("警告"), 1}, {QStringLiteral("错误"), 2}}, typerow);
    cf->addRow(QStringLiteral("类型:"), typerow);
    log_datainfo = check_box(content, QStringLiteral("log_datainfo"), QStringLiteral("工作记录"));
    log_datapost = check_box(content, QStringLiteral("log_datapost"), QStringLiteral("发送代码"));
    log_dataresult = check_box(content, QStringLiteral("log_dataresult"), QStringLiteral("返回信息"));
    cf->addRow(QStringLiteral("项目:"), row_of(content, {log_datainfo, log_datapost, log_dataresult}));
    v->addWidget(content);

    auto *files = new QGroupBox(QStringLiteral("日志文件"), page);
    auto *ff = new QFormLayout(files);
    log_path = new QLineEdit(files);
    log_path->setObjectName(QStringLiteral("log_path"));
    Btn_logpath = new QPushButton(QStringLiteral("浏览..."), files);
    Btn_logopen = new QPushButton(QStringLiteral("打开日志位置"), files);
    ff->addRow(QStringLiteral("保存目录:"), row_of(files, {log_path, Btn_logpath, Btn_logopen}, false));
    v->addWidget(files);

    auto *roll = new QGroupBox(QStringLiteral("滚动更新"), page);
    auto *rf = new QFormLayout(roll);
    auto *cyclerow = new QHBoxLayout;
    log_cycle = radio_row(roll, QStringLiteral("log_cycle"),
                          {{QStringLiteral("一天"), 0}, {QStringLiteral("三天"), 1}, {QStringLiteral("一周"), 2},
                           {QStringLiteral("一月"), 3}},
                          cyclerow);
    rf->addRow(QStringLiteral("计划:"), cyclerow);
    log_maxsize = number_box(roll, QStringLiteral("log_maxsize"), 10, 99999);
    log_maxsize->setGroupSeparatorShown(true);
    // Fixes the group separator as a comma whatever the regional settings, so 10000 is shown as
    // 10,000. Because the text can hold commas, take the number from value() and not from the
    // text.
    log_maxsize->setLocale(QLocale(QLocale::English));
    // An emptied box means the smallest size, not the size it showed before.
    log_maxsize->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    rf->addRow(QStringLiteral("最大文件大小:"), row_of(roll, {log_maxsize, new QLabel(QStringLiteral("K 字节"), roll)}));
    v->addWidget(roll);
    v->addStretch(1);
    return page;
}

void TFrm_plan::buildTree()
{
    ruletree_setlook(T_plan);

    treemenu = new QMenu(this);
    // Makes one command: a menu entry that calls the given method, with its shortcut. The returned
    // action is kept in a member so that the command can be reached later.
    auto act = [this](const QString &caption, const QString &keys, void (TFrm_plan::*slot)()) {
        QAction *a = treemenu->addAction(caption, this, slot);
        a->setShortcut(QKeySequence(keys));
        a->setShortcutContext(Qt::WindowShortcut);
        // The action is added to the window as well, because an entry that sits only in a popup
        // menu would not react to its shortcut while the menu is closed.
        addAction(a);
        return a;
    };
    additem = act(QStringLiteral("添加方案"), QStringLiteral("Alt+I"), &TFrm_plan::additemExecute);
    copyitem = act(QStringLiteral("复制方案"), QStringLiteral("Alt+C"), &TFrm_plan::copyitemExecute);
    addgroup = act(QStringLiteral("添加组"), QStringLiteral("Alt+G"), &TFrm_plan::addgroupExecute);
    treemenu->addSeparator();
    expandall = act(QStringLiteral("展开全部"), QStringLiteral("Alt+E"), &TFrm_plan::expandExecute);
    collapseall = act(QStringLiteral("折叠全部"), QStringLiteral("Alt+L"), &TFrm_plan::collapseExecute);
    treemenu->addSeparator();
    renameitem = act(QStringLiteral("重命名"), QStringLiteral("Alt+R"), &TFrm_plan::renameExecute);
    deleteitem = act(QStringLiteral("删除"), QStringLiteral("Alt+Del"), &TFrm_plan::deleteExecute);
}

bool TFrm_plan::openplans()
{
    if (!plan.open())
        return false;
    QSqlQuery q(sql::db(TDM::base_connection()));
    // Only the id is fetched here; the binding then moves to that row itself. A refused query
    // counts as a failed opening, while a query without rows still succeeds and leaves no plan
    // current.
    if (!sql::exec(q, QStringLiteral("select id from plan order by g_id,name limit 1")))
        return false;
    if (q.next())
        plan.locate(q.value(0).toLongLong());
    return true;
}

bool TFrm_plan::moveto(const QString &id)
{
    // Asking for the plan already shown succeeds at once without saving, so its pending edits stay
    // pending.
    if (plan.current() && planid() == id)
        return true;
    // The plan left keeps its edits when they cannot be written: it stays shown.
    if (!plan.save(QStringLiteral("方案保存失败，修改未保存")))
        return false;
    // Noted before the move, since a failed search may leave the binding elsewhere. Going from
    // plan 12 to a missing plan 99, was is 12, the search for 99 fails, the binding is sent back
    // to 12 and the result is false. 0 stands for no plan to return to.
    const qint64 was = plan.current() ? plan.id() : 0;
    if (plan.locate(id.toLongLong()))
        return true;
    if (was)
        plan.locate(was);
    return false;
}

const QList<PlanRuleKind> &plan_rulekinds()
{
    // The order matters twice: buildBasic lays out its rows by it, and plan_rulekind falls back to
    // the last entry, so publishing must stay at the end.
    static const QList<PlanRuleKind> kinds = {
        {QStringLiteral("cj"), QStringLiteral("rulecj"), QStringLiteral("N1"), QStringLiteral("采集"), &TRDATABASE::reccj,
         &TFrm_plan::rulecj, &TFrm_plan::Btn_cj},
        {QStringLiteral("key"), QStringLiteral("rulemg"), QStringLiteral("N2"), QStringLiteral("中间"), &TRDATABASE::recmg,
         &TFrm_plan::rulemg, &TFrm_plan::Btn_mg},
        {QStringLiteral("post"), QStringLiteral("rulepost"), QStringLiteral("N3"), QStringLiteral("发布"),
         &TRDATABASE::recpost, &TFrm_plan::rulepost, &TFrm_plan::Btn_post}};
    return kinds;
}

// The comparison is case-sensitive, so "CJ" yields the publishing entry and not the collection
// one. The reference points into the static list and stays valid while the program runs.
const PlanRuleKind &plan_rulekind(const QString &kind)
{
    for (const PlanRuleKind &k : plan_rulekinds())
        if (k.kind == kind)
            return k;
    return plan_rulekinds().last();
}

void pz_plan_open()
{
    if (!Frm_plan)
        new TFrm_plan(nullptr);
    TFrm_plan *w = Frm_plan;
    // exec returns only when the user has closed the window. If the plans could not be read, the
    // window is not shown, but reject still takes it through done() before it is deleted.
    if (w->initok())
        w->exec();
    else
        w->reject();
    delete w;
}

void pz_plan_register()
{
    // Only the function is handed over, so no editor window is created until the opener is called.
    TFrm_work::register_window(QStringLiteral("N4"), pz_plan_open, TFrm_work::Guard::Full);
}

// The help panel of the files page: where downloads go, and how their subfolder is named.
void TFrm_plan::showHelp()
{
    const QStringList body = {
        QStringLiteral("本地下载目录："),
        QStringLiteral("\u3000\u3000下载文件在本地的保存位置。"),
        QStringLiteral("\u3000\u3000本软件在网站所在的电脑上运行时，可直接填写网站的文件目录，无需上传。"),
        QString(),
        QStringLiteral("下载子目录："),
        QStringLiteral("\u3000\u3000由时间标记和数据项标记组成，标记以外可填写其他文字。"),
    };
    showhelpwin(QStringLiteral("帮助：方案配置"), body.join(QStringLiteral("\r\n")), this);
}
