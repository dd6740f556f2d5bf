/*
 * Asks for an address or a page source before a rule step is tested. showtestin sets up the one
 * window for a mode, runs it modally and returns its result, while the source itself travels in
 * the global testinput. Inside the window, btn_getClick fetches a page through F_gethtml with the
 * settings of the editor's record and shows it in the content pane. The record also carries state
 * between uses: the fetched address is stored at the next opening, the cookies as soon as the
 * window has closed.
 */
#include "editors/win_testin.h"
#include "core/net/fetch.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/steps.h"
#include "core/ui/fonts.h"
#include "editors/binding.h"
#include "editors/cj_editor.h"
#include "engine/work.h"
#include "engine/work/pagefetch.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

QString testinput;
Tfrm_TestIn *Frm_TestIn = nullptr;

Tfrm_TestIn::Tfrm_TestIn(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frm_TestIn"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("规则测试"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setMinimumSize(400, 300);
    QFont f = font();
    f.setFamilies(display_families(datafont));
    setFont(f);

    auto *lay = new QVBoxLayout(this);
    header = new QLabel(this);
    header->setWordWrap(true);
    lay->addWidget(header);

    urlbar = new QWidget(this);
    auto *ub = new QHBoxLayout(urlbar);
    ub->setContentsMargins(0, 0, 0, 0);
    ub->addWidget(new QLabel(QStringLiteral("网址栏"), urlbar));
    mlink = new QLineEdit(urlbar);
    mlink->setObjectName(QStringLiteral("mlink"));
    mlink->setToolTip(QStringLiteral("请在本栏输入网址"));
    btn_get = new QPushButton(QStringLiteral("采集源代码"), urlbar);
    btn_get->setObjectName(QStringLiteral("btn_get"));
    ub->addWidget(mlink, 1);
    ub->addWidget(btn_get);
    lay->addWidget(urlbar);

    lay->addWidget(new QLabel(QStringLiteral("内容栏"), this));
    Mcontent = new QPlainTextEdit(this);
    Mcontent->setObjectName(QStringLiteral("Mcontent"));
    Mcontent->setToolTip(QStringLiteral("请在本栏键入或粘贴所需内容"));
    Mcontent->setLineWrapMode(QPlainTextEdit::NoWrap);
    Mcontent->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Mcontent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lay->addWidget(Mcontent, 1);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btn_Indo = new QPushButton(QStringLiteral("测试"), this);
    btn_Indo->setObjectName(QStringLiteral("btn_Indo"));
    btn_incancel = new QPushButton(QStringLiteral("取消"), this);
    btn_incancel->setObjectName(QStringLiteral("btn_incancel"));
    // Enter in the address line goes on to the dialog after returnPressed; an auto-default button
    // would then be pressed along with the fetch and could close the window.
    btn_Indo->setAutoDefault(false);
    btn_incancel->setAutoDefault(false);
    btn_get->setAutoDefault(false);
    bottom->addWidget(btn_Indo);
    bottom->addWidget(btn_incancel);
    lay->addLayout(bottom);

    connect(btn_get, &QPushButton::clicked, this, &Tfrm_TestIn::btn_getClick);
    connect(mlink, &QLineEdit::returnPressed, this, &Tfrm_TestIn::btn_getClick);
    connect(mlink, &QLineEdit::editingFinished, this, [this] { mlink->setText(mlink->text().trimmed()); });
    connect(btn_Indo, &QPushButton::clicked, this, [this] {
        // Copied before accept, since the window is deleted once exec ends. Cancel leaves
        // testinput as it was.
        testinput = memo_plain(Mcontent);
        accept();
    });
    connect(btn_incancel, &QPushButton::clicked, this, &QDialog::reject);

    resize(720, 520);
    QWidget *centre = Frm_work ? static_cast<QWidget *>(Frm_work) : nullptr;
    // Centred over the main window when there is one, else on the primary screen; without either
    // the rectangle is invalid and the position is left alone.
    const QRect area = centre ? centre->frameGeometry()
                              : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                                  : QRect());
    if (area.isValid())
        move(area.center() - rect().center());
}

Tfrm_TestIn::~Tfrm_TestIn()
{
    // Lets the next showtestin make a new window instead of using a deleted one.
    if (Frm_TestIn == this)
        Frm_TestIn = nullptr;
}

void Tfrm_TestIn::btn_getClick()
{
    // Trimmed here as well, because on Enter returnPressed comes before editingFinished, which
    // trims the field.
    const QString url = mlink->text().trimmed();
    if (url.isEmpty())
        return;
    setCursor(Qt::WaitCursor);
    // The memo's viewport has a cursor of its own, so the one set on the window would not show
    // over the text.
    Mcontent->viewport()->setCursor(Qt::WaitCursor);
    const QString page = F_gethtml(editor, url);
    // The window may have been closed while the page came in.
    Mcontent->setPlainText(page);
    unsetCursor();
    Mcontent->viewport()->unsetCursor();
    if (editor)
        editor->record().testurl = mlink->text();
}

// accept and reject both end here, so stopflag is set after 测试 just as after a cancel.
void Tfrm_TestIn::done(int r)
{
    // Whatever closes the window ends what the test was waiting for.
    stopflag = true;
    conn_closeall();
    QDialog::done(r);
}

QString F_gethtml(TCjEditor *editor, const QString &url)
{
    if (!editor || url.isEmpty())
        return QString();
    TRDataCj &cj = editor->record();
    // The first line of the address list, run through tag_steps, serves as referer: of "a\r\nb"
    // that is "a". When nothing comes of it, the page's own address is used.
    QString first = cj.Urllist.section(QLatin1Char('\n'), 0, 0);
    first.remove(QLatin1Char('\r'));
    QString referer = tag_steps(first);
    if (referer.isEmpty())
        referer = url;
    QString u = url;
    QString page;
    bool ok;
    QString other;
    // A reference, so cookies that the fetch changes stay in the jar chosen for the rule and are
    // not lost with a local copy.
    QString &cookies = rule_cookiejar(cj, u, other);
    if (cj.usegetpost)
        ok = url_getpost(u, page, cookies, cj.containheader, rdatabase.proxyget, cj.syncookies, cj.usessl,
                         cj.codepage, cj.Compresspage, cj.cachecontrol, cj.isurlencode, QString(), rdatabase.userAgent,
                         referer);
    else
        ok = url_get(u, page, cookies, cj.containheader, cj.syncookies, cj.usessl, cj.codepage, cj.Compresspage,
                     cj.cachecontrol, cj.isurlencode, rdatabase.userAgent, referer);
    // After a failure, whatever had already arrived in page is dropped.
    return ok ? page : QString();
}

int showtestin(TCjEditor *editor, const QString &caption, int mode)
{
    if (!Frm_TestIn)
        Frm_TestIn = new Tfrm_TestIn(nullptr);
    Tfrm_TestIn *w = Frm_TestIn;
    if (editor && editor->current()) {
        // btn_getClick leaves the address in the record only; it is posted here, ahead of the
        // reload in modes 1 to 3.
        editor->setValue(QStringLiteral("testurl"), editor->record().testurl);
        editor->post();
    }
    w->header->setText(caption);
    // Other modes keep this null, and F_gethtml then answers with an empty page.
    w->editor = nullptr;
    switch (mode) {
    case 1:
    case 2:
    case 3:
        w->urlbar->setVisible(mode != 2);
        if (editor) {
            editor->reload();
            w->editor = editor;
        }
        if (editor && mode == 1)
            w->mlink->setText(editor->record().testurl);
        if (editor && mode == 2)
            w->Mcontent->setPlainText(editor->record().testurl);
        break;
    default:
        w->urlbar->setVisible(false);
        break;
    }
    int result = 0;
    // A window that already shows is not run a second time; the caller gets 0, the same as for a
    // cancel. After exec the window is deleted, so w must not be used below.
    if (!w->isVisible())
        result = w->exec();
    // Done after a cancel too: a fetch may have changed the cookies although no test follows.
    if (editor && editor->current() && editor->record().syncookies) {
        editor->setValue(QStringLiteral("lgcookies"), editor->record().lgcookies);
        editor->post();
    }
    return result;
}
