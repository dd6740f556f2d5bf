/*
 * Edits one text of a rule in a modal dialog whose toolbar inserts function tags. open_tageditor
 * creates the dialog, and btn_init fits it to a mode: 1 for the text to be replaced, 2 for the
 * replacement, 3 for a list address with a preview. The toolbar handlers insert a tag at the
 * cursor, some after an input dialog has left its answer in inputresult. Confirming copies the
 * text to editresult, checks it in modes 1 and 3, and closes the dialog only when no fault is
 * found. The box holds LF line ends, while text passed in and out uses CR LF.
 */
#include "editors/win_editor.h"
#include "editors/binding.h"
#include "core/msg.h"
#include "core/steps.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/ui/fonts.h"
#include "core/ui/inputdlg.h"
#include "engine/work.h"
#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// Carries the text out of the dialog, which no longer exists when exec returns. It is also filled
// by a confirmation that the check then refuses, so it counts only after the dialog was accepted.
QString editresult;

// Counterpart of memo_settext: the two convert line ends in opposite directions, so a text that
// passes through the box comes back with CR LF.
QString memo_text(const QPlainTextEdit *memo)
{
    return to_crlf(memo_plain(memo));
}

void memo_settext(QPlainTextEdit *memo, const QString &text)
{
    memo->setPlainText(to_lf(text));
}

// Selects a fault given as a position counted from 1 and a length, both measured in crlftext,
// which must be the text the memo now holds. For "ab", CR LF, "cd" with start 5 and length 2, from
// is 4 and to is 6; one CR precedes each, so the selection runs from 3 to 5 and covers "cd".
void memo_selectfault(QPlainTextEdit *memo, const QString &crlftext, int start, int length)
{
    // The memo holds LF where the checked text holds CR LF: every CR before a position
    // moves it one place left.
    const int from = qBound(0, start - 1, int(crlftext.size()));
    // Clamping keeps both ends inside the text: a negative length selects nothing, and one that
    // runs past the end stops there.
    const int to = qBound(from, from + qMax(0, length), int(crlftext.size()));
    const int a = from - int(crlftext.left(from).count(QLatin1Char('\r')));
    const int b = to - int(crlftext.left(to).count(QLatin1Char('\r')));
    QTextCursor c = memo->textCursor();
    // The first call drops the old selection and sets the anchor; the second moves only the
    // cursor, which leaves the range between them selected.
    c.setPosition(a);
    c.setPosition(b, QTextCursor::KeepAnchor);
    memo->setTextCursor(c);
}

namespace {

QToolButton *tool(QToolBar *bar, const QString &name, const QString &caption, const QString &hint)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setVisible(false);
    // A toolbar shows a widget through the action addWidget returns, so that action is hidden as
    // well as the button. btn_init later switches both for the same reason.
    bar->addWidget(b)->setVisible(false);
    return b;
}

} // namespace

Tfrm_editor::Tfrm_editor(QWidget *owner) : QDialog(owner)
{
    // exec deletes the dialog when it ends, so nothing may be read from its controls afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frm_editor"));
    setWindowTitle(QStringLiteral("编辑窗"));
    QFont f = font();
    f.setFamilies(display_families(datafont));
    setFont(f);
    resize(560, 380);

    bar_editor = new QToolBar(this);
    bar_editor->setObjectName(QStringLiteral("bar_editor"));
    bar_editor->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    TB2 = tool(bar_editor, QStringLiteral("TB2"), QStringLiteral("参数"), QStringLiteral("插入参数标记<%itemdataX%>"));
    TB5 = tool(bar_editor, QStringLiteral("TB5"), QStringLiteral("参数1"), QStringLiteral("插入参数标记<%itemdataX%>"));
    TB1 = tool(bar_editor, QStringLiteral("TB1"), QStringLiteral("变量"), QStringLiteral("插入变量标记<%var%>"));
    TBnoeq = tool(bar_editor, QStringLiteral("TBnoeq"), QStringLiteral("非等式"),
                  QStringLiteral("非等式标记，格式如<%eq!=1-99%>、<%eq!=a-z%>、<%eq!=abc,9527,中国%>\n"
                                 "当原文不等于所列取值之一时整个替换\n注：只能单独使用"));
    TBnull = tool(bar_editor, QStringLiteral("TBnull"), QStringLiteral("空值"),
                  QStringLiteral("空值标记<%null%>，原文为空时替换为新值\n注：只能单独使用"));
    TB3 = tool(bar_editor, QStringLiteral("TB3"), QStringLiteral("换行"), QStringLiteral("插入换行标记<%crlf%>"));
    TB4 = tool(bar_editor, QStringLiteral("TB4"), QStringLiteral("空格"), QStringLiteral("插入空格标记<%blank%>"));
    TB7 = tool(bar_editor, QStringLiteral("TB7"), QStringLiteral("随机值"),
               QStringLiteral("随机值标记，从所列范围中随机选取一个值\n数字：<%r=1-99%>\n字母：<%r=a-z%>\n"
                              "关键词：<%r=abc,9527,中国%>\n混合：<%r=1-99,a-z,A-Z,中国%>"));
    TB6 = tool(bar_editor, QStringLiteral("TB6"), QStringLiteral("分隔"), QStringLiteral("插入QX分隔标记#-0-#"));
    TBtime = tool(bar_editor, QStringLiteral("TBtime"), QStringLiteral("时间"),
                  QStringLiteral("时间标记，插入系统当前时间\n格式为：<[time=格式字符串]>"));
    TB8 = tool(bar_editor, QStringLiteral("TB8"), QStringLiteral("步进"),
               QStringLiteral("步进标记，选中网址中的增减变量后设置\n格式为：<%s=循环标志,起始编号,结束编号,步长,当前编号%>"));
    TB9 = tool(bar_editor, QStringLiteral("TB9"), QStringLiteral("子循环"),
               QStringLiteral("子循环标记，在步进标记之内循环\n格式为：<%l=循环标志,起始编号,结束编号,步长,当前编号%>"));
    TBlist = tool(bar_editor, QStringLiteral("TBlist"), QStringLiteral("列表数据"),
                  QStringLiteral("引用从列表获取的各个数据"));
    TBrndpos = tool(bar_editor, QStringLiteral("TBrndpos"), QStringLiteral("随机定位"),
                    QStringLiteral("随机定位标记，在随机位置插入\n格式为：<%p=最小次数-最大次数%>或<%p=指定次数%>\n"
                                   "可单独使用，也可在规则中使用"));

    auto *m5 = new QMenu(TB5);
    // The menu offers numbers 2 to 9; number 1 belongs to a click on the button itself. The lambda
    // copies i, because the loop variable is gone when an action is triggered.
    for (int i = 2; i <= 9; ++i)
        connect(m5->addAction(QStringLiteral("参数") + QString::number(i)), &QAction::triggered, this,
                [this, i] { insertItemdata(i); });
    TB5->setMenu(m5);
    TB5->setPopupMode(QToolButton::MenuButtonPopup);
    auto *ml = new QMenu(TBlist);
    // Each pair holds the menu caption and the name that goes into the tag. They can differ:
    // "文章标题" inserts the name "标题".
    const QList<QPair<QString, QString>> listitems = {
        {QStringLiteral("列表网址"), QStringLiteral("列表网址")},   {QStringLiteral("文章标题"), QStringLiteral("标题")},
        {QStringLiteral("文章网址"), QStringLiteral("文章网址")},   {QStringLiteral("缩略图"), QStringLiteral("缩略图")},
        {QStringLiteral("附加信息1"), QStringLiteral("附加信息1")}, {QStringLiteral("附加信息2"), QStringLiteral("附加信息2")},
        {QStringLiteral("附加信息3"), QStringLiteral("附加信息3")}};
    for (const auto &e : listitems) {
        const QString item = e.second;
        connect(ml->addAction(e.first), &QAction::triggered, this, [this, item] { insertListData(item); });
    }
    TBlist->setMenu(ml);
    // This button has no insertion of its own, so pressing it opens the menu at once. TB5 instead
    // keeps its click and opens its menu from the arrow.
    TBlist->setPopupMode(QToolButton::InstantPopup);

    connect(TB2, &QToolButton::clicked, this, &Tfrm_editor::insertParam);
    connect(TB5, &QToolButton::clicked, this, [this] { insertItemdata(1); });
    connect(TB1, &QToolButton::clicked, this, [this] { insertText(QStringLiteral("<%var%>")); });
    connect(TB3, &QToolButton::clicked, this, [this] { insertText(QStringLiteral("<%crlf%>")); });
    connect(TB4, &QToolButton::clicked, this, [this] { insertText(QStringLiteral("<%blank%>")); });
    connect(TB6, &QToolButton::clicked, this, [this] { insertText(QStringLiteral("#-0-#")); });
    connect(TB7, &QToolButton::clicked, this, &Tfrm_editor::insertRandom);
    connect(TB8, &QToolButton::clicked, this, &Tfrm_editor::insertStep);
    connect(TB9, &QToolButton::clicked, this, &Tfrm_editor::insertStepLoop);
    connect(TBtime, &QToolButton::clicked, this, &Tfrm_editor::insertTime);
    connect(TBrndpos, &QToolButton::clicked, this, &Tfrm_editor::insertRandomPos);
    connect(TBnoeq, &QToolButton::clicked, this, &Tfrm_editor::replaceNoeq);
    connect(TBnull, &QToolButton::clicked, this, &Tfrm_editor::replaceNull);

    header = new QLabel(this);
    header->setObjectName(QStringLiteral("header"));
    header->setVisible(false);
    header->setContentsMargins(4, 4, 4, 4);
    content = new QPlainTextEdit(this);
    content->setObjectName(QStringLiteral("content"));
    prepanel = new QGroupBox(QStringLiteral("部分预览"), this);
    prepanel->setObjectName(QStringLiteral("prepanel"));
    auto *pl = new QVBoxLayout(prepanel);
    precontent = new QTextEdit(prepanel);
    precontent->setObjectName(QStringLiteral("precontent"));
    precontent->setReadOnly(true);
    precontent->setLineWrapMode(QTextEdit::NoWrap);
    pl->addWidget(precontent);
    prepanel->setVisible(false);
    // Connected in every mode, so updatePreview itself checks editmode and does nothing outside
    // mode 3.
    connect(content, &QPlainTextEdit::textChanged, this, &Tfrm_editor::updatePreview);
    // Ctrl+A selects the whole text (the box's own shortcut, kept explicit).
    auto *selall = new QShortcut(QKeySequence::SelectAll, content, nullptr, nullptr, Qt::WidgetShortcut);
    connect(selall, &QShortcut::activated, content, &QPlainTextEdit::selectAll);

    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    btn_ok->setAutoDefault(false);
    btn_cancel->setAutoDefault(false);
    connect(btn_ok, &QPushButton::clicked, this, &Tfrm_editor::btn_okClick);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 6);
    lay->addWidget(bar_editor);
    lay->addWidget(header);
    lay->addWidget(content, 1);
    lay->addWidget(prepanel, 1);
    auto *bl = new QWidget(this);
    bl->setLayout(buttons);
    lay->addWidget(bl);
}

Tfrm_editor::~Tfrm_editor() = default;

// Shows the buttons and the caption of one mode. It expects a newly built dialog, since the fixed
// height and the preview panel of mode 3 are not undone here. An unknown mode is stored, but it
// leaves the toolbar buttons and the caption hidden.
void Tfrm_editor::btn_init(int flag)
{
    // Set before any text is filled in: the address placed in the box below fires textChanged, and
    // the preview is drawn only if the mode is already 3.
    editmode = flag;
    QList<QToolButton *> shown;
    QString caption;
    switch (flag) {
    case 1:
        shown = {TB2, TB1, TB3, TB4, TB6, TB7, TBlist, TBtime, TBrndpos, TBnoeq, TBnull};
        caption = QStringLiteral("请在下栏输入将被替换的内容，点击工具栏按钮可以插入对应功能标记");
        break;
    case 2:
        shown = {TBlist, TB5, TB7, TBtime};
        caption = QStringLiteral("请在下栏输入用于替换的新内容，点击工具栏按钮可以插入对应功能标记");
        break;
    case 3:
        shown = {TB8, TB9, TBtime};
        caption = QStringLiteral("请在下栏输入列表网址，选中网址的增减变量后点“步进”按钮设置自动步进参数");
        break;
    default:
        return;
    }
    // Goes through the whole toolbar, so buttons outside the mode are hidden too. An action whose
    // widget is not a tool button gives a null b, which is not in the list, and is hidden.
    for (QAction *a : bar_editor->actions()) {
        auto *b = qobject_cast<QToolButton *>(bar_editor->widgetForAction(a));
        const bool on = shown.contains(b);
        a->setVisible(on);
        if (b)
            b->setVisible(on);
    }
    header->setText(caption);
    header->setVisible(true);
    if (flag == 3) {
        // A list address needs only a few lines, so the box gets a fixed height and loses its
        // stretch, and the preview takes the remaining space.
        content->setFixedHeight(72);
        if (auto *lay = qobject_cast<QVBoxLayout *>(layout()))
            lay->setStretchFactor(content, 0);
        prepanel->setVisible(true);
        // The start of an address is already selected: typing or pasting a full address replaces
        // it instead of being added behind it.
        content->setPlainText(QStringLiteral("http://"));
        content->selectAll();
    }
}

// Puts the cursor in the text box, so that the user can type at once and a selection made by
// btn_init is overwritten.
void Tfrm_editor::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    content->setFocus();
}

// The tag handlers all end here. The text goes in at the cursor and replaces a selection, which is
// how a step tag takes the place of the number selected in an address.
void Tfrm_editor::insertText(const QString &text)
{
    // An empty tag only removes the selection.
    content->insertPlainText(text);
}

// Asks for the values of a tag; mode goes to setDlgmodal before the dialog is built. After true
// the answer is in inputresult, ready for tag_make. With clear false, the value left there by an
// earlier question is still present when the dialog opens.
bool Tfrm_editor::askInput(int mode, const QString &prompt, bool clear)
{
    if (clear)
        inputresult.clear();
    setDlgmodal(mode);
    QPointer<TInputDlg> dlg = new TInputDlg(this);
    dlg->ltip->setText(prompt);
    return dlg->exec() == QDialog::Accepted;
}

// Inserts the parameter tag with the lowest free number. A text that holds itemdata1 and itemdata3
// gets itemdata2; when 1 to 9 are all used, a message appears and the text stays as it is.
void Tfrm_editor::insertParam()
{
    const QString text = content->toPlainText();
    QString tag;
    // The form without a number counts as number 1, so either of the two sends the search on to 2.
    if (!posci(QStringLiteral("<%itemdata%>"), text) && !posci(QStringLiteral("<%itemdata1%>"), text))
        tag = QStringLiteral("<%itemdata1%>");
    else
        for (int i = 2; i <= 9 && tag.isEmpty(); ++i) {
            const QString t = QStringLiteral("<%itemdata") + QString::number(i) + QStringLiteral("%>");
            if (!posci(t, text))
                tag = t;
        }
    if (tag.isEmpty()) {
        msgbox(QStringLiteral("不能插入更多参数标记"));
        return;
    }
    insertText(tag);
}

// Inserts the number the user chose even if the text already has it, unlike insertParam.
void Tfrm_editor::insertItemdata(int n)
{
    insertText(QStringLiteral("<%itemdata") + QString::number(n) + QStringLiteral("%>"));
}

// tag_make writes the finished tag into its last argument; the word before it selects the kind of
// tag. The other handlers that call it work the same way.
void Tfrm_editor::insertListData(const QString &item)
{
    QString tag;
    tag_make(item, QStringLiteral("data"), tag);
    insertText(tag);
}

// Cancelling the question leaves the text and its selection untouched, as in the other handlers
// that ask first.
void Tfrm_editor::insertRandom()
{
    if (!askInput(2, QStringLiteral("请填写随机选取范围："), true))
        return;
    QString tag;
    tag_make(inputresult, QStringLiteral("random"), tag);
    insertText(tag);
}

void Tfrm_editor::insertStep()
{
    if (!askInput(3, QStringLiteral("请设置各栏数值："), true))
        return;
    QString tag;
    tag_make(inputresult, QStringLiteral("step"), tag);
    insertText(tag);
}

// Only one such tag may stand in the text. The search looks for its opening characters alone, so a
// tag with other values counts too, and it comes first to spare the user a pointless question.
void Tfrm_editor::insertStepLoop()
{
    if (posci(QStringLiteral("<%l="), content->toPlainText())) {
        msgbox(QStringLiteral("此标记已存在，不能重复插入"));
        return;
    }
    if (!askInput(4, QStringLiteral("请设置各栏数值："), true))
        return;
    QString tag;
    tag_make(inputresult, QStringLiteral("steploop"), tag);
    insertText(tag);
}

void Tfrm_editor::insertTime()
{
    if (!askInput(5, QStringLiteral("请设置时间格式："), false))
        return;
    QString tag;
    tag_make(inputresult, QStringLiteral("time"), tag);
    insertText(tag);
}

void Tfrm_editor::insertRandomPos()
{
    if (!askInput(6, QStringLiteral("请设置定位次数范围："), false))
        return;
    // As with the loop tag, one is the limit and the opening characters decide. The test follows
    // the question here, so a text that already has the tag is refused after the range was
    // entered.
    if (posci(QStringLiteral("<%p="), content->toPlainText())) {
        msgbox(QStringLiteral("此标记已存在，不能重复插入"));
        return;
    }
    QString tag;
    tag_make(inputresult, QStringLiteral("randompos"), tag);
    insertText(tag);
}

// This tag has to stand alone, so it replaces the whole text. Selecting everything comes after the
// question; otherwise a cancelled question would leave the whole text selected, and the next key
// typed would erase it.
void Tfrm_editor::replaceNoeq()
{
    if (!askInput(2, QStringLiteral("当原文不等于以下取值之一时将被替换："), false))
        return;
    QString tag;
    tag_make(inputresult, QStringLiteral("noeq"), tag);
    content->selectAll();
    insertText(tag);
}

// Replaces the whole text without asking, because this tag too may only be used alone and needs no
// values.
void Tfrm_editor::replaceNull()
{
    content->selectAll();
    insertText(QStringLiteral("<%null%>"));
}

// Rebuilds the preview after each change of the text. The address is trimmed first, so blanks or
// line ends around it do not reach the expansion.
void Tfrm_editor::updatePreview()
{
    if (editmode != 3)
        return;
    precontent->setPlainText(to_lf(tag_stepspreview(content->toPlainText().trimmed(), 50)));
}

void Tfrm_editor::btn_okClick()
{
    editresult = memo_text(content);
    if (editmode == 1 || editmode == 3) {
        const TPosMsg fault = template_check(editresult, editmode);
        // X is the position of the fault counted from 1, and a value below 1 means none was found;
        // Y is its length. Mode 2 is accepted without this check.
        if (fault.X >= 1) {
            msgbox(editmode == 1 ? QStringLiteral("标记使用错误，请修改") : QStringLiteral("标记使用错误") + fault.Msg);
            // The message box takes the focus, so it is given back before the fault is selected,
            // and the user can correct it at once. The dialog stays open.
            content->setFocus();
            memo_selectfault(content, editresult, fault.X, fault.Y);
            return;
        }
    }
    accept();
}

// Returns true and changes text only when the user confirmed and the check passed. Cancelling or
// closing the window leaves the caller's text as it was.
bool open_tageditor(QWidget *owner, int mode, QString &text)
{
    QPointer<Tfrm_editor> w = new Tfrm_editor(owner);
    editresult.clear();
    w->btn_init(mode);
    // Mode 3 does not load the caller's text: it starts from the address beginning that btn_init
    // has put in the box.
    if (mode == 1 || mode == 2)
        memo_settext(w->content, text);
    if (w->exec() != QDialog::Accepted)
        return false;
    text = editresult;
    return true;
}
