/*
 * Edits the rules of the rule_key table: keywords, sensitive words, the synonym list and the
 * picture watermark. The tree picks a rule, and m_rule holds its row and binds columns to
 * controls, so loading a row fills the pages and edits mark columns as modified. Leaving a rule,
 * copying it, 应用 and 确定 go through Mg_End, which tidies the word lists and saves; a failed save
 * stops the step that asked for it. m_ready is off while code moves the tree's nodes, so that
 * those moves neither save nor load.
 */
#include "editors/pz_mg.h"
#include "core/charset.h"
#include "core/cleanuptags.h"
#include "core/dm.h"
#include "core/json.h"
#include "core/msg.h"
#include "core/records.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/sqldb.h"
#include "core/text.h"
#include "core/ruletext.h"
#include "core/ui/fonts.h"
#include "core/ui/grouptree_ui.h"
#include "editors/help.h"
#include "editors/win_io.h"
#include "engine/work.h"
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSqlQueryModel>
#include <QStringDecoder>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The open window, or null. pz_mg_show fills it and the destructor clears it, which is how a later
// call knows that it must create a new one.
TFrm_pz_mg *Frm_pz_mg = nullptr;
// Hook for the import and export window: exportrule passes it the rule's text, importrule an empty
// one. While it is empty both commands are disabled and do nothing.
std::function<void(TFrm_pz_mg *, int, const QString &)> TFrm_pz_mg::io_show;

static const QString kKind = QStringLiteral("key");

namespace {

// The lines of a memo as a line list counts them: a final line break makes no empty last line.
int line_count(const QString &text) { return int(text_lines(text).size()); }

// Changes one colour in a copy of the label's own palette, so its other colours stay as the style
// gives them.
QLabel *colored(const QString &text, const QColor &c, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, c);
    l->setPalette(p);
    return l;
}

// Wrapping is off so that a line on the screen is one entry of the list, however long it is. The
// hint becomes the tool tip.
QPlainTextEdit *memo(const QString &name, const QString &hint, QWidget *parent)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setToolTip(hint);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    return m;
}

} // namespace

// --- Logo preview ------------------------------------------------------------------

TMgImgView::TMgImgView(QWidget *parent) : QWidget(parent) { setMinimumSize(160, 120); }

// A null image is the sign for no logo: paintEvent then draws the background alone.
void TMgImgView::blank()
{
    m_image = QImage();
    update();
}

// The earlier picture is replaced even when the read fails; the view is then blank and the result
// is false.
bool TMgImgView::loadfile(const QString &file)
{
    QImageReader r(file);
    m_image = r.read(); // a GIF shows its first frame
    update();
    return !m_image.isNull();
}

// Values outside 0 to 255 are pulled to the nearer end, so the opacity worked out in paintEvent
// stays between 0 and 1.
void TMgImgView::setopacity(int alpha)
{
    m_alpha = qBound(0, alpha, 255);
    update();
}

void TMgImgView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int cell = 8;
    // A chequerboard of 8 pixel cells makes the transparent parts of a logo visible. The cell at
    // (8,0) has the sum 1 and is grey, the one at (8,8) has the sum 2 and is white.
    for (int y = 0; y < height(); y += cell)
        for (int x = 0; x < width(); x += cell)
            p.fillRect(x, y, cell, cell, ((x / cell + y / cell) % 2) ? QColor(204, 204, 204) : Qt::white);
    if (m_image.isNull())
        return;
    // A logo is scaled down to fit but never up, and is then centred. In a view of 160 by 120 a
    // logo of 320 by 120 becomes 160 by 60 and starts at (0,30).
    QSize s = m_image.size();
    if (s.width() > width() || s.height() > height())
        s.scale(size(), Qt::KeepAspectRatio);
    const QRect r(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    // Set after the background is drawn, so the slider fades the logo alone. 255 gives full
    // opacity and 0 hides it.
    p.setOpacity(m_alpha / 255.0);
    p.drawImage(r, m_image);
}

// --- Window ------------------------------------------------------------------------

TFrm_pz_mg::TFrm_pz_mg(QWidget *parent) : QDialog(parent), m_rule(QStringLiteral("rule_key"))
{
    setObjectName(QStringLiteral("Frm_pz_mg"));
    setWindowTitle(QStringLiteral("中间配置"));
    // The window destroys itself once it is closed, so code that opened it must not use a plain
    // pointer to it afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // The order matters: the menu connects to the tree, the bindings need the controls, and
    // FormCreate loads a rule through those bindings.
    buildLayout();
    buildMenu();
    bindControls();
    FormCreate();
}

TFrm_pz_mg::~TFrm_pz_mg()
{
    // An editor still open in the tree reports to this window through the rename delegate, so
    // renames are ended while the window's members still exist.
    ruletree_endrenames(T_key);
    // done has normally run FormClose already. This covers a window deleted without being closed,
    // such as one that could not load its data.
    if (!m_closed)
        FormClose();
    if (Frm_pz_mg == this)
        Frm_pz_mg = nullptr;
}

void TFrm_pz_mg::buildLayout()
{
    QFont f = font();
    f.setFamilies(display_families(datafont));
    setFont(f);
    setMaximumSize(800, 600);
    resize(800, 600);
    const QColor darkred(128, 0, 0);
    const QColor hotlight = palette().color(QPalette::Link);

    auto *root = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    root->addLayout(body, 1);

    // Left: the tree.
    auto *left = new QVBoxLayout;
    T_key = new TRuleTree(this);
    T_key->setObjectName(QStringLiteral("T_key"));
    ruletree_setlook(T_key);
    // Renames end here: the window decides whether the new text stays.
    T_key->setItemDelegate(new TRuleRenameDelegate(T_key, [this](QTreeWidgetItem *n, const QString &t) { T_keyEdited(n, t); }));
    // Only rules are dragged, and a drop moves the rule into the group of the node it lands on.
    T_key->ondrop = [this](QTreeWidgetItem *rule, QTreeWidgetItem *target) { T_keyDragDrop(rule, target); };
    left->addWidget(T_key, 1);
    left->addWidget(new QLabel(QStringLiteral("在上方单击鼠标右键操作更多"), this));
    btn_addmg = new QPushButton(QStringLiteral("新建规则"), this);
    btn_addmg->setObjectName(QStringLiteral("btn_addmg"));
    left->addWidget(btn_addmg);
    body->addLayout(left);

    // Right: the rule's name and its four pages.
    auto *right = new QVBoxLayout;
    auto *namerow = new QHBoxLayout;
    namerow->addWidget(new QLabel(QStringLiteral("规则名称"), this));
    DBname = new QLineEdit(this);
    DBname->setObjectName(QStringLiteral("name"));
    rulename_box(DBname);
    namerow->addWidget(DBname, 1);
    right->addLayout(namerow);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    right->addWidget(PageControl1, 1);
    body->addLayout(right, 1);

    // 关键词
    auto *tab1 = new QWidget;
    auto *l1 = new QVBoxLayout(tab1);
    l1->addWidget(colored(QStringLiteral("仅采集在标题或正文中含有下列关键词字符串的文章，多个请换行"), darkred, tab1));
    auto *keyhead = new QHBoxLayout;
    keyhead->addWidget(new QLabel(QStringLiteral("标题关键词:"), tab1));
    keyhead->addStretch(1);
    keyhead->addWidget(helpbutton(QStringLiteral("Image2"), tab1));
    l1->addLayout(keyhead);
    keytitle = memo(QStringLiteral("keytitle"), QStringLiteral("多个关键词请换行"), tab1);
    l1->addWidget(keytitle, 1);
    l1->addWidget(new QLabel(QStringLiteral("正文关键词:"), tab1));
    keycontent = memo(QStringLiteral("keycontent"), QStringLiteral("多个关键词字符串请换行"), tab1);
    l1->addWidget(keycontent, 1);
    PageControl1->addTab(tab1, QStringLiteral("关键词"));

    // 敏感词
    auto *tab2 = new QWidget;
    auto *l2 = new QVBoxLayout(tab2);
    l2->addWidget(colored(QStringLiteral("不采集标题含有下列敏感词的文章"), darkred, tab2));
    auto *mghead = new QHBoxLayout;
    mghead->addWidget(new QLabel(QStringLiteral("标题敏感词:"), tab2));
    mghead->addStretch(1);
    mghead->addWidget(helpbutton(QStringLiteral("Image1"), tab2));
    l2->addLayout(mghead);
    mgtitle = memo(QStringLiteral("mgtitle"), QStringLiteral("多个敏感词请换行"), tab2);
    l2->addWidget(mgtitle, 1);
    l2->addWidget(colored(QStringLiteral("不采集内容含有下列敏感词的文章"), darkred, tab2));
    l2->addWidget(new QLabel(QStringLiteral("正文敏感词:"), tab2));
    mgcontent = memo(QStringLiteral("mgcontent"), QStringLiteral("多个敏感词请换行"), tab2);
    l2->addWidget(mgcontent, 1);
    PageControl1->addTab(tab2, QStringLiteral("敏感词"));

    // 伪原创
    auto *tab3 = new QWidget;
    auto *l3 = new QVBoxLayout(tab3);
    auto *synhead = new QHBoxLayout;
    synhead->addWidget(new QLabel(QStringLiteral("替换词表:"), tab3));
    Lsynwordnum = new QLabel(QStringLiteral("共计：0"), tab3);
    Lsynwordnum->setObjectName(QStringLiteral("Lsynwordnum"));
    synhead->addWidget(Lsynwordnum);
    synhead->addWidget(helpbutton(QStringLiteral("Image4"), tab3));
    synhead->addStretch(1);
    btn_login = new QPushButton(QStringLiteral("导入词表"), tab3);
    btn_login->setObjectName(QStringLiteral("btn_login"));
    RzButton1 = new QPushButton(QStringLiteral("导出词表"), tab3);
    RzButton1->setObjectName(QStringLiteral("RzButton1"));
    synhead->addWidget(btn_login);
    synhead->addWidget(RzButton1);
    l3->addLayout(synhead);
    QLabel *fmt = colored(QStringLiteral("词条格式1：旧词=新词; 词条格式2：旧词=新词1=新词2…=新词N"), hotlight, tab3);
    fmt->setToolTip(QStringLiteral("格式1：用新词替换旧词；\n格式2：从新词中随机选择一个替换旧词；"));
    l3->addWidget(fmt);
    Synword = memo(QStringLiteral("Synword"), QString(), tab3);
    l3->addWidget(Synword, 1);
    auto *opts = new QGridLayout;
    opts->addWidget(new QLabel(QStringLiteral("词条使用数："), tab3), 0, 0);
    usenum = new QSpinBox(tab3);
    usenum->setObjectName(QStringLiteral("usenum"));
    usenum->setRange(0, 999999);
    usenum->setToolTip(QStringLiteral("为0时不限制数量"));
    opts->addWidget(usenum, 0, 1);
    opts->addWidget(helpbutton(QStringLiteral("Image3"), tab3), 0, 2);
    opts->addWidget(new QLabel(QStringLiteral("词间分隔符："), tab3), 0, 3);
    wordsplit = new QLineEdit(tab3);
    wordsplit->setObjectName(QStringLiteral("wordsplit"));
    wordsplit->setMaxLength(5);
    wordsplit->setFixedWidth(80);
    opts->addWidget(wordsplit, 0, 4);
    opts->setColumnStretch(5, 1);
    l3->addLayout(opts);
    auto *funcs = new QGroupBox(QStringLiteral("功能选项"), tab3);
    auto *fl = new QHBoxLayout(funcs);
    fl->addWidget(new QLabel(QStringLiteral("段落乱序强度:"), funcs));
    RzDBSpinner1 = new QSpinBox(funcs);
    RzDBSpinner1->setObjectName(QStringLiteral("RzDBSpinner1"));
    RzDBSpinner1->setRange(0, 10);
    fl->addWidget(RzDBSpinner1);
    fl->addWidget(new QLabel(QStringLiteral("0为不使用"), funcs));
    fl->addStretch(1);
    fl->addWidget(helpbutton(QStringLiteral("Image5"), funcs));
    l3->addWidget(funcs);
    PageControl1->addTab(tab3, QStringLiteral("伪原创"));

    // 水印设置
    auto *tab4 = new QWidget;
    auto *l4 = new QHBoxLayout(tab4);
    auto *wl = new QVBoxLayout;
    DBimgmark = new QCheckBox(QStringLiteral("启用图片水印"), tab4);
    DBimgmark->setObjectName(QStringLiteral("DBimgmark"));
    auto *markhead = new QHBoxLayout;
    markhead->addWidget(DBimgmark);
    markhead->addStretch(1);
    markhead->addWidget(helpbutton(QStringLiteral("Image6"), tab4));
    wl->addLayout(markhead);
    wl->addWidget(new QLabel(QStringLiteral("水印标志图片"), tab4));
    auto *fileRow = new QHBoxLayout;
    DBimgmarkfilename = new QLineEdit(tab4);
    DBimgmarkfilename->setObjectName(QStringLiteral("DBimgmarkfilename"));
    DBimgmarkfilename->setMaxLength(200);
    DBimgmarkfilename->setReadOnly(true); // set only through 浏览..
    btn_imgpath = new QPushButton(QStringLiteral("浏览.."), tab4);
    btn_imgpath->setObjectName(QStringLiteral("btn_imgpath"));
    fileRow->addWidget(DBimgmarkfilename, 1);
    fileRow->addWidget(btn_imgpath);
    wl->addLayout(fileRow);
    wl->addWidget(new QLabel(QStringLiteral("透明度"), tab4));
    auto *alphaRow = new QHBoxLayout;
    alphaRow->addWidget(new QLabel(QStringLiteral("100"), tab4));
    Alphabar = new QSlider(Qt::Horizontal, tab4);
    Alphabar->setObjectName(QStringLiteral("Alphabar"));
    // The slider holds opacity while its labels count transparency: the left end, marked 100, is
    // the value 0 and hides the logo, and the right end, marked 0, is 255.
    Alphabar->setRange(0, 255);
    Alphabar->setTickInterval(10);
    Alphabar->setTickPosition(QSlider::TicksBelow);
    // Moving the slider with the keys raises no sliderReleased, so the filter stores the value
    // when the slider loses the focus.
    Alphabar->installEventFilter(this);
    alphaRow->addWidget(Alphabar, 1);
    alphaRow->addWidget(new QLabel(QStringLiteral("0"), tab4));
    wl->addLayout(alphaRow);
    DBimgalpha = new QLineEdit(tab4);
    DBimgalpha->setObjectName(QStringLiteral("DBimgalpha"));
    DBimgalpha->hide();
    wl->addWidget(new QLabel(QStringLiteral("水印显示位置:"), tab4));
    auto *grid = new QGridLayout;
    Gimgwz = new QButtonGroup(this);
    const char *positions[9] = {"左上", "正上", "右上", "左中", "正中", "右中", "左下", "正下", "右下"};
    for (int i = 0; i < 9; ++i) {
        imgwzbuttons[i] = new QRadioButton(QString::fromUtf8(positions[i]), tab4);
        imgwzbuttons[i]->setObjectName(QStringLiteral("imgwz%1").arg(i + 1));
        // The ids run from 1 to 9, row by row, and are the numbers stored in imgwz. 正中 has index
        // 4, so it gets id 5 and stands in row 1, column 1 of the grid, counted from 0.
        Gimgwz->addButton(imgwzbuttons[i], i + 1);
        grid->addWidget(imgwzbuttons[i], i / 3, i % 3);
    }
    imgwzbuttons[4]->setChecked(true);
    wl->addLayout(grid);
    DBimgwz = new QLineEdit(tab4);
    DBimgwz->setObjectName(QStringLiteral("DBimgwz"));
    DBimgwz->hide();
    CBimgwzrandom = new QCheckBox(QStringLiteral("随机水印位置"), tab4);
    CBimgwzrandom->setObjectName(QStringLiteral("CBimgwzrandom"));
    wl->addWidget(CBimgwzrandom);
    wl->addWidget(new QLabel(QStringLiteral("加水印图片最小尺寸设定:"), tab4));
    auto *sizes = new QGridLayout;
    auto ratio = [&](const QString &name) {
        auto *s = new QDoubleSpinBox(tab4);
        s->setObjectName(name);
        // The lower limit keeps a ratio of 0 out: a stored 0 is shown as 0.1.
        s->setRange(0.1, 100);
        s->setDecimals(1);
        s->setSingleStep(0.1);
        return s;
    };
    logow = ratio(QStringLiteral("logow"));
    logoh = ratio(QStringLiteral("logoh"));
    sizes->addWidget(new QLabel(QStringLiteral("与标志的宽度比:"), tab4), 0, 0);
    sizes->addWidget(logow, 0, 1);
    sizes->addWidget(new QLabel(QStringLiteral("与标志的高度比:"), tab4), 1, 0);
    sizes->addWidget(logoh, 1, 1);
    wl->addLayout(sizes);
    wl->addStretch(1);
    l4->addLayout(wl);
    auto *pv = new QGroupBox(QStringLiteral("图片预览"), tab4);
    auto *pvl = new QVBoxLayout(pv);
    ImgView = new TMgImgView(pv);
    ImgView->setObjectName(QStringLiteral("ImgView"));
    pvl->addWidget(ImgView);
    l4->addWidget(pv, 1);
    mgconfig = new QPlainTextEdit(tab4);
    mgconfig->setObjectName(QStringLiteral("mgconfig"));
    mgconfig->hide();
    PageControl1->addTab(tab4, QStringLiteral("水印设置"));

    // Bottom buttons.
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
        // Push buttons in a QDialog take part in its Enter handling by default. With this off,
        // Enter in a line edit does not press one of these three.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    root->addLayout(buttons);

    connect(Btn_ok, &QPushButton::clicked, this, &TFrm_pz_mg::Btn_okClick);
    connect(Btn_cancel, &QPushButton::clicked, this, &TFrm_pz_mg::Btn_cancelClick);
    connect(Btn_do, &QPushButton::clicked, this, &TFrm_pz_mg::Btn_doClick);
    connect(btn_addmg, &QPushButton::clicked, this, &TFrm_pz_mg::additem);
    connect(btn_login, &QPushButton::clicked, this, &TFrm_pz_mg::btn_loginClick);
    connect(RzButton1, &QPushButton::clicked, this, &TFrm_pz_mg::RzButton1Click);
    connect(btn_imgpath, &QPushButton::clicked, this, &TFrm_pz_mg::btn_imgpathClick);
    connect(wordsplit, &QLineEdit::editingFinished, this, &TFrm_pz_mg::wordsplitExit);
    connect(Alphabar, &QSlider::sliderReleased, this, &TFrm_pz_mg::AlphabarExit);
    // idClicked comes from the user's clicks and not from setChecked, so showing a stored position
    // in setposition does not write it back.
    connect(Gimgwz, &QButtonGroup::idClicked, this, &TFrm_pz_mg::positionClick);
    // Leaving a rule always tidies and saves it first; a save the database refuses keeps the
    // tree on the rule, whose edits would otherwise be dropped by the move. The user's clicks
    // and keys are asked about before the tree moves.
    T_key->changing = [this](QTreeWidgetItem *) { return !m_ready || !m_rule.current() || Mg_End(); };
    // This signal also comes for moves made by code, and only after the tree has moved. When the
    // save fails the earlier node is selected again, with m_ready off so that stepping back does
    // not start another save.
    connect(T_key, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *cur, QTreeWidgetItem *prev) {
        if (!m_ready)
            return;
        if (prev && cur != prev && m_rule.current() && !Mg_End()) {
            m_ready = false;
            T_key->setCurrentItem(prev);
            m_ready = true;
            return;
        }
        T_keyChange(cur);
    });
    connect(T_key, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (T_key->topLevelItemCount() > 0)
            renameitem();
    });
}

void TFrm_pz_mg::buildMenu()
{
    PM_Tkey = new QMenu(this);
    PM_Tkey->setObjectName(QStringLiteral("PM_Tkey"));
    // The action is added to the window as well as to the menu, so its shortcut works while the
    // menu is closed.
    auto add = [this](const QString &name, const QString &text, const QKeySequence &key, void (TFrm_pz_mg::*slot)()) {
        auto *a = new QAction(text, this);
        a->setObjectName(name);
        a->setShortcut(key);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        PM_Tkey->addAction(a);
        return a;
    };
    MIadditem = add(QStringLiteral("MIadditem"), QStringLiteral("添加规则"), QKeySequence(Qt::ALT | Qt::Key_I), &TFrm_pz_mg::additem);
    MIcopyitem = add(QStringLiteral("MIcopyitem"), QStringLiteral("复制规则"), QKeySequence(Qt::ALT | Qt::Key_C), &TFrm_pz_mg::copyitem);
    MIaddgroup = add(QStringLiteral("MIaddgroup"), QStringLiteral("添加组"), QKeySequence(Qt::ALT | Qt::Key_G), &TFrm_pz_mg::addgroup);
    PM_Tkey->addSeparator();
    MIexpand = add(QStringLiteral("MIexpand"), QStringLiteral("展开全部"), QKeySequence(Qt::ALT | Qt::Key_E), &TFrm_pz_mg::expandall);
    MIcollapse = add(QStringLiteral("MIcollapse"), QStringLiteral("折叠全部"), QKeySequence(Qt::ALT | Qt::Key_L), &TFrm_pz_mg::collapseall);
    PM_Tkey->addSeparator();
    MIrename = add(QStringLiteral("MIrename"), QStringLiteral("重命名"), QKeySequence(Qt::ALT | Qt::Key_R), &TFrm_pz_mg::renameitem);
    MIdelete = add(QStringLiteral("MIdelete"), QStringLiteral("删除"), QKeySequence(Qt::ALT | Qt::Key_Delete), &TFrm_pz_mg::deleteitem);
    PM_Tkey->addSeparator();
    MIimport = add(QStringLiteral("MIimport"), QStringLiteral("导入..."), QKeySequence(Qt::ALT | Qt::Key_N), &TFrm_pz_mg::importrule);
    MIexport = add(QStringLiteral("MIexport"), QStringLiteral("导出..."), QKeySequence(Qt::ALT | Qt::Key_O), &TFrm_pz_mg::exportrule);
    MIimport->setEnabled(bool(io_show));
    MIexport->setEnabled(bool(io_show));
    connect(T_key, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QTreeWidgetItem *n = T_key->itemAt(pos);
        if (!ruletree_menuselect(T_key, n))
            return;
        PM_TkeyPopup(n);
        PM_Tkey->popup(T_key->viewport()->mapToGlobal(pos));
    });
    // The menu's states are for the node it opened on; the shortcuts act whatever they were (a
    // command that needs a node does nothing without one).
    connect(PM_Tkey, &QMenu::aboutToHide, this, [this] {
        // A hidden or disabled action does not answer its shortcut. Without this reset, opening
        // the menu on a group would leave the copy shortcut dead for the rule selected next.
        MIcopyitem->setVisible(true);
        MIrename->setEnabled(true);
        MIdelete->setEnabled(true);
        MIexport->setEnabled(bool(io_show));
    });
}

void TFrm_pz_mg::bindControls()
{
    DBname->setReadOnly(true);
    // A binding with nullptr has no reader, so the column is not taken from a control. The name is
    // changed by renaming the node, and imgmarkfilename, imgwz and configs are written with
    // setfield.
    m_rule.bind(QStringLiteral("name"), nullptr, [this](const QVariant &v) { DBname->setText(var_text(v)); });
    const std::pair<QPlainTextEdit *, QString> memos[] = {{keytitle, QStringLiteral("key_title")},
                                                         {keycontent, QStringLiteral("key_content")},
                                                         {mgtitle, QStringLiteral("mg_title")},
                                                         {mgcontent, QStringLiteral("mg_content")},
                                                         {Synword, QStringLiteral("synword")}};
    for (const auto &[m, col] : memos) {
        // Plain copies for the lambdas below, which live as long as the window while the loop's
        // own names do not.
        QPlainTextEdit *e = m;
        const QString c = col;
        // The column keeps \r\n line ends and the memo works with \n. The two functions convert in
        // opposite directions, so showing and storing a text does not change its breaks.
        m_rule.bind(c, [e] { return QVariant(to_crlf(memo_plain(e))); },
                    [e](const QVariant &v) { e->setPlainText(to_lf(var_text(v))); });
        connect(e, &QPlainTextEdit::textChanged, this, [this, c] {
            m_rule.modified(c);
            changed();
        });
    }
    // The count follows the list's lines, not its breaks: "a=b\nc=d\n" counts as 2, because the
    // last break opens no further entry.
    connect(Synword, &QPlainTextEdit::textChanged, this,
            [this] { Lsynwordnum->setText(QStringLiteral("共计：") + QString::number(line_count(Synword->toPlainText()))); });

    m_rule.bind(QStringLiteral("usenum"), [this] { return QVariant(usenum->value()); },
                [this](const QVariant &v) { usenum->setValue(var_int(v)); });
    connect(usenum, &QSpinBox::valueChanged, this, [this] {
        m_rule.modified(QStringLiteral("usenum"));
        changed();
    });
    // The text is trimmed when it is read, so a save made before the box is left stores no outer
    // blanks. textEdited, used below, is silent when the program sets the text, so loading a rule
    // does not mark the column.
    m_rule.bind(QStringLiteral("wordsplit"), [this] { return QVariant(trim32(wordsplit->text())); },
                [this](const QVariant &v) { wordsplit->setText(var_text(v)); });
    connect(wordsplit, &QLineEdit::textEdited, this, [this] { m_rule.modified(QStringLiteral("wordsplit")); });
    m_rule.bind(QStringLiteral("psortlevel"), [this] { return QVariant(RzDBSpinner1->value()); },
                [this](const QVariant &v) { RzDBSpinner1->setValue(var_int(v)); });
    connect(RzDBSpinner1, &QSpinBox::valueChanged, this, [this] { m_rule.modified(QStringLiteral("psortlevel")); });
    // Booleans are stored as 1 and 0.
    m_rule.bind(QStringLiteral("imgmark"), [this] { return QVariant(DBimgmark->isChecked() ? 1 : 0); },
                [this](const QVariant &v) { DBimgmark->setChecked(var_bool(v)); });
    connect(DBimgmark, &QCheckBox::toggled, this, [this] {
        m_rule.modified(QStringLiteral("imgmark"));
        changed();
    });
    // Loading a row also loads the picture it names, and the preview is emptied when that file no
    // longer exists.
    m_rule.bind(QStringLiteral("imgmarkfilename"), nullptr, [this](const QVariant &v) {
        DBimgmarkfilename->setText(var_text(v));
        showlogo(var_text(v));
    });
    // The value is read from the slider. The hidden box merely receives the stored text, while the
    // slider pulls a value outside 0 to 255 into its range.
    m_rule.bind(QStringLiteral("imgalpha"), [this] { return QVariant(Alphabar->value()); },
                [this](const QVariant &v) {
                    DBimgalpha->setText(var_text(v));
                    Alphabar->setValue(var_int(v));
                });
    connect(Alphabar, &QSlider::valueChanged, this, [this](int v) {
        ImgView->setopacity(v);
        m_rule.modified(QStringLiteral("imgalpha"));
        changed();
    });
    m_rule.bind(QStringLiteral("imgwz"), nullptr, [this](const QVariant &v) { setposition(v); });
    // Binds one ratio box to its column. A null column shows as 1.0, which asks for a picture at
    // least as large as the logo in that direction.
    auto ratio = [this](QDoubleSpinBox *s, const QString &col) {
        m_rule.bind(col, [s] { return QVariant(s->value()); },
                    [s](const QVariant &v) { s->setValue(v.isNull() ? 1.0 : v.toDouble()); });
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, col] {
            m_rule.modified(col);
            changed();
        });
    };
    ratio(logow, QStringLiteral("logow"));
    ratio(logoh, QStringLiteral("logoh"));
    m_rule.bind(QStringLiteral("configs"), nullptr,
                [this](const QVariant &v) {
                    // The hidden box mirrors the stored text, so its signals are held back while
                    // it is filled.
                    const QSignalBlocker b(mgconfig);
                    mgconfig->setPlainText(var_text(v));
                });
}

// Opens the data, fills the tree and shows the first rule. On failure it returns before m_initok
// is set, and pz_mg_show then deletes the window instead of showing it.
void TFrm_pz_mg::FormCreate()
{
    if (DM && DM->FQwork)
        DM->FQwork->clear();
    // A small query on the groups tests whether the database answers before the rules are opened.
    // Either failure leads to the same message.
    const bool groups = sql::exec(sql::db(TDM::base_connection()), QStringLiteral("select g_id from glist limit 1"));
    if (!groups || !m_rule.open()) {
        msgbox(QStringLiteral("数据初始失败，请确认没有其他应用程序打开数据库！"));
        return;
    }
    ruletree_init(T_key, kKind, m_ready);
    m_initok = true;
    QTreeWidgetItem *sel = T_key->currentItem();
    if (sel && !node_isgroup(sel)) {
        // The rule that the tree starts on is loaded by an explicit call and does not depend on a
        // change signal having come through.
        T_keyChange(sel);
    } else {
        // Without a selected rule the data set stands on its first row.
        const QVariant first =
            sql::scalar(sql::db(TDM::base_connection()), QStringLiteral("select id from rule_key order by g_id,name limit 1"));
        if (first.isValid() && !first.isNull() && m_rule.locate(first.toLongLong()))
            mg_init();
        // No rule at all: the pages would take edits that go nowhere.
        PageControl1->setEnabled(m_rule.current());
    }
    // Filling the controls can set off their change signals, which enable 应用. It is turned off
    // last, because nothing has been edited yet.
    Btn_do->setEnabled(false);
}

void TFrm_pz_mg::changed() { Btn_do->setEnabled(true); }

// Moves the data set to the node's rule, which fills the bound controls, and then reads the
// options kept in configs. A group names no rule, so the rule shown before stays current and can
// still be edited.
void TFrm_pz_mg::T_keyChange(QTreeWidgetItem *node)
{
    const TNData d = node_data(node);
    if (node && !d.id.isEmpty() && d.id != QLatin1String("0") && m_rule.isopen())
        m_rule.locate(d.id.toLongLong());
    if (m_rule.current())
        mg_init();
    // Without a current rule the pages would take edits that go nowhere.
    PageControl1->setEnabled(m_rule.current());
}

void TFrm_pz_mg::mg_init()
{
    // The box has no column of its own; its state is one key in the JSON of configs. It is cleared
    // first so that a rule with an empty or unreadable text does not keep the state of the rule
    // shown before.
    CBimgwzrandom->setChecked(false);
    const QString c = var_text(m_rule.value(QStringLiteral("configs")));
    JsonValue o;
    if (!c.isEmpty() && json_object(c, o))
        CBimgwzrandom->setChecked(json_bool(o, QStringLiteral("imgwzrandom")));
}

// Trims each line and drops those left empty: "  a \n\n b" becomes "a\nb".
void TFrm_pz_mg::tidyMemo(QPlainTextEdit *m)
{
    if (!m_rule.current())
        return;
    const QString text = memo_plain(m);
    QStringList lines = text.split(QLatin1Char('\n'));
    // Going backwards keeps the indexes of the lines not yet visited valid when one is removed.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString t = trim32(lines[i]);
        if (t.isEmpty())
            lines.removeAt(i);
        else
            lines[i] = t;
    }
    const QString tidy = lines.join(QLatin1Char('\n'));
    // Setting the text moves the cursor to the start, clears the undo history and marks the column
    // as modified, so a list that is already tidy is left alone.
    if (tidy != text)
        m->setPlainText(tidy);
}

// Puts the 随机水印位置 box into configs and saves the whole rule. The stored object is changed in
// place, so its other keys survive. Without a current rule the result is true, since there is
// nothing to lose and the caller may go on.
bool TFrm_pz_mg::configs_save()
{
    if (!m_rule.current())
        return true;
    JsonValue tmpl;
    json_object(kKeyConfigsTemplate, tmpl);
    JsonValue o;
    const QString text = var_text(m_rule.value(QStringLiteral("configs")));
    // An empty or unreadable text is replaced by the template, so the object written back has the
    // template's keys.
    if (text.isEmpty() || !json_object(text, o))
        o = tmpl;
    o.set(QStringLiteral("imgwzrandom"), JsonValue::boolean(CBimgwzrandom->isChecked()));
    const QString out = json_write(o);
    {
        const QSignalBlocker b(mgconfig);
        mgconfig->setPlainText(out);
    }
    // Must come before postrule: the column has no reader, so the save would miss the new text
    // otherwise.
    m_rule.setfield(QStringLiteral("configs"), out);
    return postrule();
}

// The save behind Mg_End, done and exportrule. A false result tells the caller to stay on the
// rule, because its edits exist only in the window.
bool TFrm_pz_mg::postrule()
{
    // Nothing written is reported; the edits stay pending in the window.
    return m_rule.save(QStringLiteral("规则保存失败，修改未保存"));
}

// Makes the shown rule ready to be left and saves it. The lists are tidied first because the save
// at the end reads them from the controls.
bool TFrm_pz_mg::Mg_End()
{
    // 正文关键词 keeps its lines as typed: blanks around a content keyword are part of it.
    tidyMemo(keytitle);
    tidyMemo(mgtitle);
    tidyMemo(mgcontent);
    return configs_save();
}

void TFrm_pz_mg::Btn_doClick()
{
    if (m_rule.current()) {
        if (!Mg_End())
            return; // 应用 stays enabled: the edits are not saved
        // Shows the row as it was stored. Filling the controls can enable 应用 again, so the button
        // is turned off after this.
        m_rule.refresh();
    }
    Btn_do->setEnabled(false);
}

void TFrm_pz_mg::Btn_okClick()
{
    // A refused save keeps the window open with its edits; 取消 drops them.
    if (m_rule.current() && !Mg_End())
        return;
    // accept leads to done, which calls postrule once more; by then the edits have been written.
    accept();
}

void TFrm_pz_mg::Btn_cancelClick()
{
    // Must come before reject: that ends in done, which saves whatever is still pending.
    m_rule.cancel();
    reject();
}

// accept, reject and the title bar's close button all end here. The title bar does not go through
// Btn_cancelClick, so closing that way saves the edits instead of dropping them.
void TFrm_pz_mg::done(int r)
{
    if (!m_closed) {
        // What the window still holds is written before it goes; a refused write keeps it
        // open (取消 drops the edits first, so it always closes).
        if (m_rule.current() && !postrule())
            return;
        FormClose();
    }
    QDialog::done(r);
}

void TFrm_pz_mg::FormClose()
{
    // Set first, so that the destructor does not do this work a second time.
    m_closed = true;
    QTreeWidgetItem *n = T_key->currentItem();
    // Remembers the selected rule. With a group selected, the number remembered earlier is kept.
    if (n && !node_isgroup(n))
        rdatabase.recmg = node_data(n).id.toInt();
    // The rule's edits were written (or dropped by 取消) before the window closes, unless it
    // goes without being closed; it is not read again on the way out, so a database held by
    // another program is waited for once.
    if (m_rule.current())
        m_rule.post();
    // A window whose data could not be opened writes nothing here. The number goes to base before
    // the rule's data set is closed.
    if (m_rule.isopen())
        sql::exec(sql::db(TDM::base_connection()), QStringLiteral("update base set recmg=:recmg"),
                  {{QStringLiteral(":recmg"), rdatabase.recmg}});
    m_rule.close();
    // The grid shows again what it showed before the window opened.
    if (Frm_work)
        Frm_work->refreshworkquery();
    closehelpwin(this);
}

// --- Tree commands -----------------------------------------------------------------

void TFrm_pz_mg::additem()
{
    // The window is marked as changed only when a new rule's id came back.
    if (!rule_additem(T_key, kKind).isEmpty())
        changed();
}

void TFrm_pz_mg::addgroup()
{
    rule_addgroup(T_key, kKind);
    changed();
}

void TFrm_pz_mg::copyitem()
{
    // The copy is made from the stored row, so what the rule shows is saved first.
    QTreeWidgetItem *n = T_key->currentItem();
    // The save is tried only when a rule is both selected and shown; with a group selected,
    // rule_copyitem is called without one.
    if (n && !node_isgroup(n) && m_rule.current() && !Mg_End())
        return; // a copy of the stored row would leave the shown edits out
    if (!rule_copyitem(T_key, kKind).isEmpty())
        changed();
}

// Opens the editor in the tree; the delegate set in buildLayout passes the new text on to
// T_keyEdited.
void TFrm_pz_mg::renameitem()
{
    if (QTreeWidgetItem *n = T_key->currentItem())
        T_key->editItem(n, 0);
}

void TFrm_pz_mg::deleteitem()
{
    if (!T_key->currentItem())
        return;
    if (msgbox(QStringLiteral("是否要删除？"), QStringLiteral("询问"), MsgKind::Question))
        deletenode();
}

// Unlike the deletion in the collection rule editor, this leaves m_ready on, so moving off the
// deleted node runs the normal save and load. The steps after the delete sort out what that left
// on the pages.
void TFrm_pz_mg::deletenode()
{
    QTreeWidgetItem *n = T_key->currentItem();
    if (!n)
        return;
    // Taken now, because n may be destroyed by the delete. Afterwards the pointer is only looked
    // up among the nodes of the tree.
    const bool isrule = !node_isgroup(n);
    const qint64 id = node_data(n).id.toLongLong();
    // A delete the database refuses keeps the rule with its pending edits; one that goes away
    // takes them with it (their save on the way out finds no row to write).
    rule_delete(T_key, kKind);
    // A refused delete leaves the node, and the rule shown as it was.
    if (tree_nodes(T_key).contains(n))
        return;
    // The save on the way out of the deleted rule finds its row gone and leaves no current row.
    if (isrule && (m_rule.id() == id || !m_rule.current())) {
        // The shown rule is gone (unless the delete was refused): the pages follow the rule
        // now selected, or are disabled when a group or nothing is selected.
        QTreeWidgetItem *now = T_key->currentItem();
        if (now && !node_isgroup(now)) {
            T_keyChange(now);
        } else {
            // Looks for the deleted rule. When its row is gone no rule is current, so the pages
            // are disabled and the name, which no row fills any more, is cleared by hand.
            m_rule.locate(id);
            PageControl1->setEnabled(m_rule.current());
            if (!m_rule.current())
                DBname->clear();
        }
    }
    changed();
}

void TFrm_pz_mg::expandall()
{
    // Painting is held back while the nodes open and must be turned on again before returning.
    T_key->setUpdatesEnabled(false);
    T_key->expandAll();
    T_key->scrollToTop();
    T_key->setUpdatesEnabled(true);
}

void TFrm_pz_mg::collapseall()
{
    T_key->setUpdatesEnabled(false);
    T_key->collapseAll();
    T_key->scrollToTop();
    T_key->setUpdatesEnabled(true);
}

void TFrm_pz_mg::exportrule()
{
    // The shortcut can arrive with a group or nothing selected, so the menu's states are checked
    // again here.
    QTreeWidgetItem *n = T_key->currentItem();
    if (!n || node_isgroup(n) || !io_show)
        return;
    // The text is made from the stored row: what the window shows is written first.
    if (m_rule.current() && !postrule())
        return;
    io_show(this, 5, rule_totext(kKind, node_data(n).id).trimmed());
}

void TFrm_pz_mg::importrule()
{
    if (!T_key->currentItem()) {
        msgbox(QStringLiteral("请选择方案组"));
        return;
    }
    if (io_show)
        io_show(this, 6, QString());
}

// Sets the commands for the clicked node: a group can be deleted only when it is empty, and export
// also needs io_show. The states last until the menu closes, when the handler in buildMenu resets
// them.
void TFrm_pz_mg::PM_TkeyPopup(QTreeWidgetItem *n)
{
    const bool rule = n && !node_isgroup(n);
    MIcopyitem->setVisible(rule);
    MIrename->setEnabled(n != nullptr);
    MIdelete->setEnabled(rule || (n && n->childCount() == 0));
    MIexport->setEnabled(rule && io_show);
    MIimport->setEnabled(bool(io_show));
}

void TFrm_pz_mg::T_keyEdited(QTreeWidgetItem *node, const QString &text)
{
    rule_renamed(kKind, node, text, m_rule, DBname, [this] { changed(); });
}

// Moves a rule into the group it was dropped on, or into the group of the rule it was dropped on.
// Groups and drops on the rule itself are ignored.
void TFrm_pz_mg::T_keyDragDrop(QTreeWidgetItem *rule, QTreeWidgetItem *target)
{
    if (!rule || node_isgroup(rule) || !target || target == rule)
        return;
    QTreeWidgetItem *group = node_isgroup(target) ? target : target->parent();
    const QString gid = node_data(group).Gid;
    // The database is changed before the tree, so a refused move leaves both as they were.
    if (!item_move(kKind, node_data(rule).id, gid))
        return;
    const bool ready = m_ready;
    // Taking the current node out of the tree changes the selection. With m_ready on, that would
    // save the rule and load a neighbour in the middle of the move.
    m_ready = false; // the rule stays the current one while its node moves
    rule->parent()->removeChild(rule);
    group->addChild(rule);
    // Gives the node its new group id, which later drops and commands read; the rule id stays.
    set_node_data(rule, {gid, node_data(rule).id});
    T_key->sortItems(0, Qt::AscendingOrder);
    group->setExpanded(true);
    T_key->setCurrentItem(rule);
    m_ready = ready;
}

// --- Word tables and the logo ------------------------------------------------------

void TFrm_pz_mg::loadwordtable(const QString &file)
{
    // A file larger than any imported file may be (a wrong or hostile one) is not read.
    QFile f(file);
    // Without a current rule the words would have no row to go to. The size is tested before the
    // file is opened, so an oversized one costs nothing.
    if (!m_rule.current() || f.size() > iofile_limit || !f.open(QIODevice::ReadOnly))
        return;
    // One byte more than the limit is asked for: a result longer than the limit proves that the
    // file is too large, while a file of exactly the limit is still accepted.
    const QByteArray bytes = f.read(iofile_limit + 1);
    if (bytes.size() > iofile_limit) // grew while it was opened
        return;
    QString text;
    // The encoding is found in three steps: a byte order mark decides when there is one, then
    // UTF-8 is tried, and text that is not valid UTF-8 is read in the system code page. UTF-8 must
    // come before the code page, which offers no comparable check.
    if (bom_codepage(bytes) != 0) {
        text = bytes_mbtext(bytes, bom_codepage(bytes));
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8);
        text = utf8.decode(bytes);
        if (utf8.hasError()) // not UTF-8: the system code page
            text = bytes_mbtext(bytes, codepage_ansi());
    }
    // A byte order mark that came through the decoding would become part of the first old word,
    // which would then match nothing.
    if (!text.isEmpty() && text.front() == QChar(0xFEFF))
        text.remove(0, 1);
    // One entry a line; the file's last line break makes no empty entry.
    Synword->setPlainText(text_lines(text).join(QLatin1Char('\n')));
}

// Writes the list as UTF-8 without a byte order mark, with \r\n after each entry, the last
// included. An empty list gives an empty file. loadwordtable reads the result back as the same
// entries.
void TFrm_pz_mg::savewordtable(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    QString text = to_crlf(memo_plain(Synword));
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    f.write(text.toUtf8());
}

void TFrm_pz_mg::btn_loginClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("导入词表"), QString(),
                                                      QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    if (!file.isEmpty() && QFileInfo::exists(file))
        loadwordtable(file);
}

void TFrm_pz_mg::RzButton1Click()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("导出词表"), QStringLiteral("伪原创词表.txt"),
                                                      QStringLiteral("文本文件 (*.txt);;所有文件 (*)"));
    if (!file.isEmpty())
        savewordtable(file);
}

void TFrm_pz_mg::btn_imgpathClick()
{
    QStringList patterns;
    // Turns each readable format into a pattern, such as png into *.png, and joins them with
    // blanks as the dialog's filter expects.
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("水印标志图片"), QString(),
                                                      QStringLiteral("图片 (%1);;所有文件 (*)").arg(patterns.join(QLatin1Char(' '))));
    chooselogo(file);
}

// Sets the logo of the current rule, or removes it when the name is empty. The column is only set
// here, so the choice stays pending until the rule is saved.
void TFrm_pz_mg::chooselogo(const QString &file)
{
    if (!m_rule.current())
        return;
    // Cancelling the dialog chooses no logo: that is how a logo is taken off a rule.
    m_rule.setfield(QStringLiteral("imgmarkfilename"), file);
    DBimgmarkfilename->setText(file);
    if (!file.isEmpty()) {
        ImgView->blank();
        // A new logo starts fully opaque. The slider reports nothing when it already stands at
        // 255, so the preview's opacity is set separately.
        Alphabar->setValue(255);
        ImgView->setopacity(255);
    }
    showlogo(file);
}

void TFrm_pz_mg::showlogo(const QString &file)
{
    // Cleared first, so that a missing file does not leave the logo of another rule on show.
    ImgView->blank();
    if (!file.isEmpty() && QFileInfo::exists(file))
        ImgView->loadfile(file);
}

// Runs when the slider is released or loses the focus. The value is saved at once, not held for
// 应用, so a later 取消 does not take it back.
void TFrm_pz_mg::AlphabarExit()
{
    if (!m_rule.current())
        return;
    m_rule.setfield(QStringLiteral("imgalpha"), Alphabar->value());
    DBimgalpha->setText(QString::number(Alphabar->value()));
    m_rule.save(QStringLiteral("规则保存失败，修改未保存"));
}

void TFrm_pz_mg::keyPressEvent(QKeyEvent *e)
{
    // Esc is 取消: the pending edit is dropped, not saved by the closing refresh.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        Btn_cancelClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TFrm_pz_mg::eventFilter(QObject *o, QEvent *e)
{
    // The event is only observed: it still goes to the base class and the slider, which reacts to
    // losing the focus as usual.
    if (o == Alphabar && e->type() == QEvent::FocusOut)
        AlphabarExit();
    return QDialog::eventFilter(o, e);
}

// Runs when the box is left or Enter is pressed. setText raises no textEdited, so the trimmed text
// is put into the column by hand.
void TFrm_pz_mg::wordsplitExit()
{
    if (!m_rule.current())
        return;
    const QString t = trim32(wordsplit->text());
    if (t != wordsplit->text())
        wordsplit->setText(t);
    m_rule.setfield(QStringLiteral("wordsplit"), t);
}

// Shows a stored position. Null and anything outside 1 to 9 select the middle: 0 and 12 both
// become 5, which is imgwzbuttons[4]. The hidden box keeps the stored text, and the column itself
// is not corrected.
void TFrm_pz_mg::setposition(const QVariant &v)
{
    int n = v.isNull() ? 5 : var_int(v);
    if (n < 1 || n > 9)
        n = 5;
    DBimgwz->setText(var_text(v));
    imgwzbuttons[n - 1]->setChecked(true);
}

// Stores the clicked position, 1 to 9, and saves the rule at once, as AlphabarExit does for the
// opacity.
void TFrm_pz_mg::positionClick(int n)
{
    if (!m_rule.current())
        return;
    m_rule.setfield(QStringLiteral("imgwz"), n);
    DBimgwz->setText(QString::number(n));
    m_rule.save(QStringLiteral("规则保存失败，修改未保存"));
}

// --- Opening -----------------------------------------------------------------------

void pz_mg_show()
{
    // A window that is already there is used again; otherwise the constructor builds one and loads
    // its data.
    if (!Frm_pz_mg)
        Frm_pz_mg = new TFrm_pz_mg(nullptr);
    QPointer<TFrm_pz_mg> w = Frm_pz_mg;
    // Deleting the window runs its destructor, which clears Frm_pz_mg, so the next call starts
    // afresh and tries the database again.
    if (!w->initok()) {
        delete w.data();
        return;
    }
    // Returns when the window is closed. Nothing may touch the window after this, as it deletes
    // itself.
    w->exec();
}

// Ties the command N2 of the work window to pz_mg_show. It must run before the command is used.
void pz_mg_register()
{
    TFrm_work::register_window(QStringLiteral("N2"), pz_mg_show, TFrm_work::Guard::Full);
}
