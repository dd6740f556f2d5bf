#include "editors/win_regextool.h"
#include "core/msg.h"
#include "core/regex.h"
#include "core/ui/fonts.h"
#include "editors/binding.h"
#include "engine/work.h"
#include "core/ui/wingeom.h"
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScopeGuard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QTextCursor>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

TFrm_test *Frm_test = nullptr;

namespace {
QPlainTextEdit *memo(QWidget *parent, const QString &name)
{
    auto *m = new QPlainTextEdit(parent);
    m->setObjectName(name);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    return m;
}

QWidget *titled(QWidget *parent, const QString &title, QWidget *inner)
{
    auto *box = new QGroupBox(title, parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(2, 2, 2, 2);
    inner->setParent(box);
    l->addWidget(inner);
    return box;
}

// The lines of a results pane, gathered and written a batch at a time: a pane that takes its
// lines one by one lays each out anew, and hundreds of thousands of them took minutes.
class PaneLines {
public:
    explicit PaneLines(QPlainTextEdit *pane) : m(pane) {}
    // One line more; an empty first line stays a line of its own.
    void add(const QString &text)
    {
        if (!first)
            pending += QLatin1Char('\n');
        pending += text;
        first = false;
        ++count;
    }
    // So many lines gathered that writing them takes a noticeable moment.
    bool full() const { return count >= 8192; }
    // Writes what was gathered at the end of the pane.
    void flush()
    {
        if (pending.isEmpty())
            return;
        QTextCursor c(m->document());
        c.movePosition(QTextCursor::End);
        c.insertText(pending);
        pending.clear();
        count = 0;
    }

private:
    QPlainTextEdit *m;
    QString pending;
    int count = 0;
    bool first = true;
};
} // namespace

TFrm_test::TFrm_test(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_test"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("规则测试"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setMinimumSize(300, 250);
    QFont f = font();
    f.setFamilies(display_families(datafont));
    setFont(f);

    auto *lay = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    btn_test = new QPushButton(QStringLiteral("测试"), this);
    btn_test->setObjectName(QStringLiteral("btn_test"));
    Btn_ok = new QPushButton(QStringLiteral("关闭"), this);
    Btn_ok->setObjectName(QStringLiteral("Btn_ok"));
    chkg = new QCheckBox(QStringLiteral("查找全部"), this);
    chkg->setObjectName(QStringLiteral("chkg"));
    chkg->setChecked(true);
    btn_test->setAutoDefault(false);
    Btn_ok->setAutoDefault(false);
    bar->addWidget(btn_test);
    bar->addWidget(Btn_ok);
    bar->addWidget(chkg);
    bar->addStretch(1);
    lay->addLayout(bar);

    outer = new QSplitter(Qt::Horizontal, this);
    input = new QSplitter(Qt::Vertical, outer);
    memo3 = memo(this, QStringLiteral("memo3"));
    memo2 = memo(this, QStringLiteral("memo2"));
    input->addWidget(titled(input, QStringLiteral("网页源码"), memo3));
    input->addWidget(titled(input, QStringLiteral("规则"), memo2));
    output = new QSplitter(Qt::Vertical, outer);
    results = output;
    memo1 = memo(this, QStringLiteral("memo1"));
    memo4 = memo(this, QStringLiteral("memo4"));
    output->addWidget(titled(output, QStringLiteral("匹配结果项"), memo1));
    output->addWidget(titled(output, QStringLiteral("匹配结果子项(文章编号、标题、内容、区域等)"), memo4));
    outer->addWidget(input);
    outer->addWidget(output);
    lay->addWidget(outer, 1);
    results->hide();

    connect(btn_test, &QPushButton::clicked, this, &TFrm_test::btn_testClick);
    connect(Btn_ok, &QPushButton::clicked, this, &QDialog::close);

    resize(800, 560);
    // Snaps to the screen edges within 50 pixels when moved.
    install_edgesnap(this, 50);
    const QWidget *centre = Frm_work;
    const QRect area = centre ? centre->frameGeometry()
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                  : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
}

TFrm_test::~TFrm_test()
{
    if (Frm_test == this)
        Frm_test = nullptr;
}

void TFrm_test::closeEvent(QCloseEvent *event)
{
    // Forgotten at once: the next opening makes a new tool.
    if (Frm_test == this)
        Frm_test = nullptr;
    QDialog::closeEvent(event);
}

void TFrm_test::done(int r)
{
    // Escape ends the tool as 关闭 does: it is forgotten and freed, not kept hidden.
    if (Frm_test == this)
        Frm_test = nullptr;
    QDialog::done(r);
    deleteLater();
}

void TFrm_test::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const int w = outer->width();
    if (results->isVisible())
        outer->setSizes({w - (w / 2 + 3), w / 2 + 3});
    const int ih = input->height();
    input->setSizes({ih / 2 + 10, ih - (ih / 2 + 10)});
    const int oh = output->height();
    output->setSizes({oh - (oh / 2 + 10), oh / 2 + 10});
}

void TFrm_test::btn_testClick()
{
    // Messages are pumped while a long match runs and while the groups are listed: a second
    // press meanwhile would start a new listing into the panes of this one.
    QPointer<TFrm_test> alive(this);
    btn_test->setEnabled(false);
    const auto enable = qScopeGuard([alive] {
        if (alive)
            alive->btn_test->setEnabled(true);
    });
    memo1->clear();
    memo4->clear();
    const QString source = memo_plain(memo3);
    QString pattern = reg_literal(memo_plain(memo2));
    // Only the tags as written in lower case are tags here.
    for (const char *tag : {"<%fileid%>", "<%title%>", "<%litpic%>", "<%content%>"})
        pattern.replace(QLatin1String(tag), QStringLiteral("([\\s\\S]*?)"));
    pattern.replace(QStringLiteral("<%var%>"), QStringLiteral("[\\s\\S]*?"));
    if (pattern.trimmed().isEmpty() || source.trimmed().isEmpty()) {
        msgbox(QStringLiteral("源码或规则不能为空"));
        return;
    }
    Tregarray table;
    QPointer<TFrm_test> guard(this);
    reg_matchall(reg_anchor(pattern), source, table, chkg->isChecked());
    // Closed while a long match ran (it answers meanwhile): nothing is listed.
    if (!guard || !isVisible())
        return;
    PaneLines lines1(memo1), lines4(memo4);
    // The tool answers while it lists (a huge paste may give hundreds of thousands of matches),
    // a few times a second, with the lines so far shown; once it has been closed the listing
    // stops.
    QElapsedTimer since;
    since.start();
    auto answer = [&] {
        if (since.elapsed() < 40 && !lines1.full() && !lines4.full())
            return true;
        lines1.flush();
        lines4.flush();
        QCoreApplication::processEvents();
        since.restart();
        return guard && isVisible();
    };
    for (int i = 0; i < table.size(); ++i) {
        const QStringList &row = table.at(i);
        lines1.add(QString());
        lines1.add(QStringLiteral("-----以下是第%1项匹配结果-----").arg(i + 1));
        lines1.add(QString());
        lines1.add(row.value(0));
        for (int k = 1; k < row.size(); ++k) {
            lines4.add(QString());
            lines4.add(QStringLiteral("-----以下是第%1项匹配结果的第%2项子匹配-----").arg(i + 1).arg(k + 1));
            lines4.add(QString());
            lines4.add(row.at(k));
        }
        if (!answer())
            return;
    }
    lines1.flush();
    lines4.flush();
    if (!table.isEmpty()) {
        results->show();
        const int w = outer->width();
        outer->setSizes({w - (w / 2 + 3), w / 2 + 3});
    }
}

TFrm_test *regextool_show(QWidget *owner)
{
    if (owner)
        owner = owner->window();
    if (!Frm_test)
        Frm_test = new TFrm_test(owner);
    else if (owner && Frm_test->parentWidget() != owner && !Frm_test->parentWidget())
        // A tool opened earlier joins the modal window now in front, or it could not be used.
        Frm_test->setParent(owner, Frm_test->windowFlags());
    Frm_test->show();
    Frm_test->raise();
    Frm_test->activateWindow();
    return Frm_test;
}

void regextool_release(QWidget *owner)
{
    if (!Frm_test || !owner || Frm_test->parentWidget() != owner->window())
        return;
    const bool shown = Frm_test->isVisible();
    const QPoint at = Frm_test->pos();
    Frm_test->setParent(nullptr, Frm_test->windowFlags());
    Frm_test->move(at);
    if (shown)
        Frm_test->show();
}
