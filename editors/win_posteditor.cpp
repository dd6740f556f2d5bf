/*
 * Edits one publishing field's value in a modal window and hands it back with CR LF after each
 * line. open_posteditor fills the memo and runs the window; a tag button asks for a value in a
 * second dialog and inserts the tag made from it; OK rebuilds the text, checks it and closes the
 * window only when no fault is found. Both dialogs return their values in shared strings,
 * inputresult and editresult, which are therefore emptied before a dialog runs and used by the
 * opener only after it was accepted.
 */
#include "editors/win_posteditor.h"
#include "editors/binding.h"
#include "core/msg.h"
#include "core/tags.h"
#include "core/ui/fonts.h"
#include "core/ui/inputdlg.h"
#include "editors/win_editor.h"
#include "engine/work.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

Tfrm_posteditor::Tfrm_posteditor(QWidget *owner) : QDialog(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frm_posteditor"));
    setWindowTitle(QStringLiteral("编辑窗"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    QFont f = font();
    f.setFamilies(display_families(datafont));
    setFont(f);
    resize(560, 360);

    bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto tool = [this](const QString &name, const QString &caption, const QString &hint) {
        auto *b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    btn_data = tool(QStringLiteral("btn_data"), QStringLiteral("数据项"),
                    QStringLiteral("引用采集规则中的数据项。\n\n格式为：<[数据项名称]>\n\n注：数据项名称不是用于发布的参数名"));
    btn_random = tool(QStringLiteral("btn_random"), QStringLiteral("随机"),
                      QStringLiteral("随机值标记，从所列范围中随机选取一个值\n数字：<%r=1-99%>\n字母：<%r=a-z%>、<%r=A-Z%>\n"
                                     "词语：<%r=abc,9527,中国%>\n混合：<%r=1-99,a-z,A-Z,中国%>"));
    btn_time = tool(QStringLiteral("btn_time"), QStringLiteral("时间"),
                    QStringLiteral("时间标记，插入系统当前时间\n格式为：<[time=格式字符串]>"));
    // The number is the mode given to setDlgmodal and the last string is the kind from which
    // tag_make builds the tag, so the two have to be changed together.
    connect(btn_data, &QToolButton::clicked, this,
            [this] { insertTag(1, QStringLiteral("请填写采集规则数据项名称："), QStringLiteral("data")); });
    connect(btn_random, &QToolButton::clicked, this,
            [this] { insertTag(2, QStringLiteral("请填写随机选取范围："), QStringLiteral("random")); });
    connect(btn_time, &QToolButton::clicked, this,
            [this] { insertTag(5, QStringLiteral("请设置时间格式："), QStringLiteral("time")); });

    auto *header = new QLabel(QStringLiteral("请在下栏输入参数的值，点击工具栏按钮可插入对应功能标记"), this);
    header->setContentsMargins(4, 4, 4, 4);
    content = new QPlainTextEdit(this);
    content->setObjectName(QStringLiteral("content"));
    content->setLineWrapMode(QPlainTextEdit::NoWrap);
    content->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    content->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // WidgetShortcut limits the key to the time when the memo itself has the focus.
    auto *selall = new QShortcut(QKeySequence::SelectAll, content, nullptr, nullptr, Qt::WidgetShortcut);
    connect(selall, &QShortcut::activated, content, &QPlainTextEdit::selectAll);

    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    // QDialog makes its push buttons auto-default; without this an Enter that reaches the window
    // would press one of them.
    btn_ok->setAutoDefault(false);
    btn_cancel->setAutoDefault(false);
    connect(btn_ok, &QPushButton::clicked, this, &Tfrm_posteditor::btn_okClick);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 0, 6, 6);
    buttons->addStretch(1);
    buttons->addWidget(btn_ok);
    buttons->addWidget(btn_cancel);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(bar);
    lay->addWidget(header);
    lay->addWidget(content, 1);
    lay->addLayout(buttons);
}

void Tfrm_posteditor::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // An owner window at (100, 100) of 800 x 600 has its centre at (499, 399); less (279, 179),
    // the centre of a 560 x 360 editor, this moves the editor to (220, 220).
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
    content->setFocus();
}

void Tfrm_posteditor::insertTag(int dlgmode, const QString &prompt, const QString &kind)
{
    // Emptied first, so that a value left by an earlier prompt cannot end up in this tag.
    inputresult.clear();
    setDlgmodal(dlgmode);
    QPointer<TInputDlg> dlg = new TInputDlg(this);
    dlg->ltip->setText(prompt);
    if (dlg->exec() != QDialog::Accepted)
        return;
    QString tag;
    tag_make(inputresult, kind, tag);
    // A selection in the memo is replaced by the tag; an empty tag leaves text and selection as
    // they are.
    if (!tag.isEmpty())
        content->insertPlainText(tag);
}

void Tfrm_posteditor::btn_okClick()
{
    // Every line followed by CR LF, as the stored field values are; no-break spaces and line
    // separators stay as typed.
    const QString text = memo_plain(content);
    editresult.clear();
    // Both "a\nb" and "a\nb\n" become "a\r\nb\r\n", while "a\n\n" keeps its blank line as
    // "a\r\n\r\n". An empty memo splits into one empty line, which is dropped, so the result is
    // empty too.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // a final line break ends the last line, it opens none
    for (const QString &line : lines)
        editresult += line + QStringLiteral("\r\n");
    // X below 1 means no fault. The check runs on the CR LF text, so memo_selectfault needs that
    // same string to place the fault in the memo.
    const TPosMsg fault = template_check(editresult, 2);
    if (fault.X < 1) {
        accept();
        return;
    }
    msgbox(QStringLiteral("标记使用错误，请修改"));
    if (content->isEnabled()) {
        content->setFocus();
        memo_selectfault(content, editresult, fault.X, fault.Y);
    }
}

bool open_posteditor(QWidget *owner, QString &text)
{
    QPointer<Tfrm_posteditor> w = new Tfrm_posteditor(owner);
    memo_settext(w->content, text);
    editresult.clear();
    // exec deletes the window before it returns, because of WA_DeleteOnClose; from here on w is
    // null and the result can only come from editresult. On cancel, text keeps its old value.
    if (w->exec() != QDialog::Accepted)
        return false;
    text = editresult;
    return true;
}
