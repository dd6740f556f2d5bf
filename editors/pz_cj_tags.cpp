// The collection rule editor's tag buttons: each rule field has a drop-down button whose
// face inserts the field's first tag and whose menu offers the field's other tags.
#include "core/msg.h"
#include "core/tags.h"
#include "core/text.h"
#include "core/records.h"
#include "core/settings.h"
#include "core/ui/inputdlg.h"
#include "editors/pz_cj.h"
#include <QComboBox>
#include <QLabel>
#include "editors/win_editor.h"
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

struct TagEntry {
    QString caption;
    QString tag;
    bool once;
};

QString datatag(const QString &item)
{
    QString t;
    tag_make(item, QStringLiteral("data"), t);
    return t;
}

QList<TagEntry> itemdata(const QString &caption, bool once)
{
    QList<TagEntry> out;
    for (int i = 1; i <= 3; ++i)
        out.append({caption + QString::number(i), QStringLiteral("<%itemdata%1%>").arg(i), once});
    return out;
}

} // namespace

QString TFrm_pz_cj::signitemdata_init(const QString &page) const
{
    QStringList out;
    const QStringList candidates = pages_candidates();
    for (const QString &n : {QStringLiteral("标题"), QStringLiteral("缩略图")})
        if (candidates.contains(n))
            out << n;
    const QStringList pages = text_lines(col(QStringLiteral("pagesname")).trimmed());
    const qsizetype last = qMax<qsizetype>(0, pages.indexOf(page));
    for (qsizetype i = 0; i <= last && i < pages.size(); ++i)
        out += text_lines(section_get(pages[i], col(QStringLiteral("pagesitem"))).trimmed());
    return out.join(QLatin1Char('\n'));
}

void TFrm_pz_cj::insertItemTag(QWidget *field, const QString &page)
{
    auto *dlg = new TInputDlg(this);
    setDlgmodal(7);
    dlg->ltip->setText(QStringLiteral("请选择可用数据项："));
    const QString items = signitemdata_init(page);
    if (!items.isEmpty())
        dlg->msglist->addItems(items.split(QLatin1Char('\n')));
    if (dlg->exec() != QDialog::Accepted || inputresult.isEmpty())
        return;
    insertTag(field, datatag(inputresult), false);
}

bool TFrm_pz_cj::insertTag(QWidget *field, const QString &tag, bool once)
{
    const QString text = qobject_cast<QLineEdit *>(field) ? static_cast<QLineEdit *>(field)->text()
                                                         : static_cast<QPlainTextEdit *>(field)->toPlainText();
    if (once && posci(tag, text) > 0) {
        msgbox(QStringLiteral("此标记已存在，不能重复插入"));
        return false;
    }
    if (auto *e = qobject_cast<QLineEdit *>(field)) {
        e->insert(tag);
        emit e->textEdited(e->text());
    } else {
        auto *m = static_cast<QPlainTextEdit *>(field);
        m->insertPlainText(tag);
    }
    // The page editors count an inserted tag as the user's own change.
    if (field == MRange || field == Mlistfx || field == Mlisturl) {
        m_listreset = true;
        btn_listpagesave->setEnabled(Llistpages->currentRow() >= 0);
        changed();
    } else if (field == itemrule) {
        btn_parasave->setEnabled(userparalist->currentItem() != nullptr);
    } else if (field == pagesrule) {
        btn_pagessave->setEnabled(Lpages->currentItem() != nullptr);
    }
    field->setFocus();
    return true;
}

void TFrm_pz_cj::autolistClick()
{
    if (!m_rule.current())
        return;
    QString made;
    if (!open_tageditor(this, 3, made))
        return;
    QString text = DBMUrllist->toPlainText();
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    DBMUrllist->setPlainText(text + made);
}

void TFrm_pz_cj::tagButtons_init()
{
    const TagEntry content{QStringLiteral("区域标记"), QStringLiteral("<%content%>"), true};
    const TagEntry var{QStringLiteral("变量标记"), QStringLiteral("<%var%>"), false};
    const TagEntry fileid{QStringLiteral("页面地址"), QStringLiteral("<%fileid%>"), true};
    const TagEntry title{QStringLiteral("文章标题"), QStringLiteral("<%title%>"), true};
    const TagEntry litpic{QStringLiteral("缩略图"), QStringLiteral("<%litpic%>"), true};
    const TagEntry fileidmany{QStringLiteral("页面地址"), QStringLiteral("<%fileid%>"), false};
    const QList<TagEntry> listfx = QList<TagEntry>{fileid, title, litpic, var} + itemdata(QStringLiteral("附加信息"), true);
    QList<TagEntry> nexturl = QList<TagEntry>{fileidmany} + itemdata(QStringLiteral("辅助地址"), false);
    nexturl += {{QStringLiteral("文章网址"), datatag(QStringLiteral("文章网址")), false},
                {QStringLiteral("文章标题"), datatag(QStringLiteral("标题")), false},
                {QStringLiteral("缩略图"), datatag(QStringLiteral("缩略图")), false}};
    for (int i = 1; i <= 3; ++i)
        nexturl.append({QStringLiteral("列表附加信息%1").arg(i), datatag(QStringLiteral("附加信息%1").arg(i)), false});

    const TagEntry spurl{QStringLiteral("分页地址"), QStringLiteral("<%fileid%>"), true};
    const TagEntry spurlmany{QStringLiteral("分页地址"), QStringLiteral("<%fileid%>"), false};
    // An empty tag: the item is chosen when the entry runs.
    const TagEntry items{QStringLiteral("数据项"), QString(), false};
    auto own = [this](const QString &name) { return findChild<QToolButton *>(name); };
    const QList<std::tuple<QToolButton *, QWidget *, QList<TagEntry>>> buttons = {
        {own(QStringLiteral("TB6")), subpageRL2, {spurl}},
        {own(QStringLiteral("TB7")), subpageurl2,
         {spurlmany, {QStringLiteral("分页增量"), QStringLiteral("<%step%>"), false}, items}},
        {own(QStringLiteral("TB8")), DBMRLpage, {content, var}},
        {own(QStringLiteral("TB9")), DBMRLpageurl, {spurl, var}},
        {own(QStringLiteral("TB10")), dbeURLpage, {spurlmany, items}},
        {TB2, DBRLlist, {content, var}},
        {TB3, DBMemo4, listfx},
        {TB4, dbedit4, QList<TagEntry>{fileidmany} + itemdata(QStringLiteral("附加信息"), false)},
        {btn_MRange, MRange, {content, var}},
        {btn_listfx, Mlistfx, listfx},
        {btn_listurl, Mlisturl, QList<TagEntry>{fileid} + itemdata(QStringLiteral("附加信息"), true)},
        {TB5, itemrule, {{QStringLiteral("项目内容"), QStringLiteral("<%content%>"), true}, var}},
        {TB11, pagesrule, QList<TagEntry>{fileid, var} + itemdata(QStringLiteral("辅助地址"), true)},
        {TB12, pagesurl, nexturl},
    };
    for (const auto &[button, field, entries] : buttons) {
        auto *menu = new QMenu(button);
        for (const TagEntry &e : entries) {
            QAction *a = menu->addAction(e.caption);
            QWidget *f = field;
            connect(a, &QAction::triggered, this, [this, f, e] {
                if (!e.tag.isEmpty())
                    insertTag(f, e.tag, e.once);
                else
                    insertItemTag(f, f == subpageurl2 ? spfrompage->currentText() : spfrompage2->currentText());
            });
        }
        button->setMenu(menu);
        button->setText(entries.first().caption);
        button->setToolTip(QStringLiteral("插入标记"));
        const TagEntry first = entries.first();
        QWidget *f = field;
        connect(button, &QToolButton::clicked, this, [this, f, first] { insertTag(f, first.tag, first.once); });
    }
    connect(btn_autolist, &QToolButton::clicked, this, &TFrm_pz_cj::autolistClick);
}
