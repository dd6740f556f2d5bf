#include "editors/win_info.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/text.h"
#include "core/ui/fonts.h"
#include "engine/work.h"
#include "core/ui/wingeom.h"
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TFrm_info *Frm_info = nullptr;
QPointer<QWidget> testinfo_owner;

namespace {
const QString kHeader = QStringLiteral("下栏显示步进式采集规则测试结果");

// A long line is written in pieces of at most this many lines or characters.
constexpr qsizetype kPieceLines = 8192;
constexpr qsizetype kPieceChars = qsizetype(1) << 20;

// Where the piece of `text` that starts at `from` ends: after its kPieceLines-th line break, else
// after kPieceChars characters (never inside a surrogate pair), else at the end.
qsizetype piece_end(const QString &text, qsizetype from)
{
    const qsizetype limit = qMin(text.size(), from + kPieceChars);
    qsizetype lines = 0;
    for (qsizetype i = from; i < limit; ++i)
        if (text.at(i) == QLatin1Char('\n') && ++lines == kPieceLines)
            return i + 1;
    qsizetype end = limit;
    if (end < text.size() && text.at(end).isLowSurrogate())
        ++end;
    return end;
}

// The run stops as soon as the user no longer watches it.
void stop_test()
{
    stopflag = true;
    workflag = false;
}
} // namespace

TFrm_info::TFrm_info(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_info"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("信息窗"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    QFont f = font();
    f.setFamilies(display_families(datafont));
    setFont(f);

    auto *lay = new QVBoxLayout(this);
    header = new QLabel(kHeader, this);
    header->setFixedHeight(30);
    minfo = new QPlainTextEdit(this);
    minfo->setObjectName(QStringLiteral("minfo"));
    minfo->setReadOnly(true);
    minfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    minfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    minfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette p = minfo->palette();
    p.setColor(QPalette::Base, QColor(250, 245, 200));
    minfo->setPalette(p);
    btn_do = new QPushButton(QStringLiteral("确定"), this);
    btn_do->setObjectName(QStringLiteral("btn_do"));
    lay->addWidget(header);
    lay->addWidget(minfo, 1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btn_do);
    lay->addLayout(row);
    connect(btn_do, &QPushButton::clicked, this, [this] {
        conn_closeall();
        close();
    });

    // At the left edge of the screen, its bottom on the bottom of the screen.
    resize(560, 420);
    // Snaps to the screen edges within 50 pixels when moved.
    install_edgesnap(this, 50);
    if (QScreen *s = QGuiApplication::primaryScreen()) {
        const QRect a = s->availableGeometry();
        move(a.left(), a.bottom() - frameGeometry().height() + 1);
    }
}

TFrm_info::~TFrm_info()
{
    if (Frm_info == this)
        Frm_info = nullptr;
}

void TFrm_info::closeEvent(QCloseEvent *event)
{
    stop_test();
    // Forgotten at once: the next test makes a new window, whenever this one is freed.
    if (Frm_info == this)
        Frm_info = nullptr;
    event->accept();
    QDialog::closeEvent(event);
}

void TFrm_info::done(int r)
{
    stop_test();
    if (Frm_info == this)
        Frm_info = nullptr;
    QDialog::done(r);
}

void addtestinfo(const QString &text, TColor colour)
{
    if (!workflag)
        return;
    if (!Frm_info)
        Frm_info = new TFrm_info(testinfo_owner.data());
    if (!workflag)
        return;
    if (Frm_info->isVisible())
        Frm_info->raise();
    else
        Frm_info->show();
    QCoreApplication::processEvents();
    // The user may have closed the window meanwhile.
    if (!workflag || !Frm_info)
        return;
    Frm_info->header->setText(kHeader);
    const QPointer<TFrm_info> win = Frm_info;
    QPlainTextEdit *v = win->minfo;
    const QString line = to_lf(stripnul(text));
    // Plain text always: page sources must show as written, not as rich text.
    QTextCursor c(v->document());
    c.movePosition(QTextCursor::End);
    if (!v->document()->isEmpty())
        c.insertBlock();
    QTextCharFormat fmt;
    fmt.setForeground(wincolor(colour));
    for (qsizetype at = 0;;) {
        const qsizetype end = piece_end(line, at);
        c.insertText(line.mid(at, end - at), fmt);
        v->setTextCursor(c);
        v->verticalScrollBar()->setValue(v->verticalScrollBar()->maximum());
        at = end;
        if (at >= line.size())
            break;
        // A page of millions of lines goes in piece by piece: the window answers meanwhile, and
        // closing it (which ends the test) stops the writing at once.
        QCoreApplication::processEvents();
        if (!workflag || !win || Frm_info != win)
            return;
        c.movePosition(QTextCursor::End);
    }
}

void TestCusor(bool hourglass)
{
    if (!Frm_info)
        return;
    if (hourglass)
        Frm_info->minfo->viewport()->setCursor(Qt::WaitCursor);
    else
        Frm_info->minfo->viewport()->unsetCursor();
}

void testinfo_close()
{
    if (Frm_info)
        Frm_info->close();
}
