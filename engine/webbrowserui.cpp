/*
 * Gives a web view whose look and menu follow the host's UISettings, and a page that limits the
 * script boxes of one document. The view's constructor installs that page and applies the settings
 * once; each loadStarted then applies them again, while the page sets its box count back to zero.
 * The menu and border flags are also read at each right click and paint.
 */
#include "engine/webbrowserui.h"
#ifdef WH_HAVE_WEBENGINE
#include "core/msg.h"
#include <QWebEngineProfile>
#include <QContextMenuEvent>
#include <QLayout>
#include <QPainter>
#include <QStyleOptionFrame>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {
const QString kFlatScript = QStringLiteral("wh-flat-scrollbars");
// Thin bars without arrows or relief, added to every document while flat bars are on.
const QString kFlatSource = QStringLiteral(
    "(function(){var s=document.createElement('style');"
    "s.textContent='::-webkit-scrollbar{width:8px;height:8px;background:#f0f0f0}"
    "::-webkit-scrollbar-thumb{background:#c0c0c0}::-webkit-scrollbar-button{display:none}';"
    "(document.head||document.documentElement).appendChild(s);})();");
} // namespace

TBoxedPage::TBoxedPage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
{
    connect(this, &QWebEnginePage::loadStarted, this, [this] { m_boxes = 0; });
}

void TBoxedPage::javaScriptAlert(const QUrl &, const QString &msg)
{
    // box_allowed counts as it answers, so it is asked once per box: calls 0 to 2 on the counter
    // pass, the fourth box finds 3 and is dropped.
    if (box_allowed())
        msgbox(msg, QStringLiteral("网页消息"));
}

bool TBoxedPage::javaScriptConfirm(const QUrl &, const QString &msg)
{
    return box_allowed() && msgbox(msg, QStringLiteral("网页消息"), MsgKind::Confirm);
}

bool TBoxedPage::javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &defaultValue,
                                  QString *result)
{
    // Past the limit the base is not called: the script sees a cancelled prompt and result keeps
    // its value.
    return box_allowed() && QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
}

TWebBrowserWithUI::TWebBrowserWithUI(QWidget *parent) : QWebEngineView(parent)
{
    setPage(new TBoxedPage(QWebEngineProfile::defaultProfile(), this));
    connect(this, &QWebEngineView::loadStarted, this, &TWebBrowserWithUI::documentStarting);
    // UISettings still holds its defaults here; what the host sets after construction takes hold
    // at the next loadStarted.
    documentStarting();
}

void TWebBrowserWithUI::documentStarting()
{
    QWebEnginePage *p = page();
    p->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, UISettings.EnableScrollBars);
    QWebEngineScriptCollection &scripts = p->scripts();
    const QList<QWebEngineScript> present = scripts.find(kFlatScript);
    const bool flat = UISettings.EnableScrollBars && UISettings.EnableFlatScrollBars;
    // This runs at every load, so the lookup by name keeps copies of the script from piling up.
    if (flat && present.isEmpty()) {
        QWebEngineScript s;
        s.setName(kFlatScript);
        s.setInjectionPoint(QWebEngineScript::DocumentReady);
        s.setWorldId(QWebEngineScript::ApplicationWorld);
        s.setSourceCode(kFlatSource);
        scripts.insert(s);
    } else if (!flat) {
        for (const QWebEngineScript &s : present)
            scripts.remove(s);
    }
    // The border is the host's: the page sits inside it.
    const int m = UISettings.Enable3DBorder ? kBorder : 0;
    if (layout())
        layout()->setContentsMargins(m, m, m, m);
    else
        setContentsMargins(m, m, m, m);
    update();
}

void TWebBrowserWithUI::contextMenuEvent(QContextMenuEvent *e)
{
    if (UISettings.EnableContextMenu) {
        QWebEngineView::contextMenuEvent(e);
        return;
    }
    // Accepted without the base call, so no menu opens and the event does not climb to the parent.
    e->accept();
}

void TWebBrowserWithUI::paintEvent(QPaintEvent *e)
{
    QWebEngineView::paintEvent(e);
    if (!UISettings.Enable3DBorder)
        return;
    QPainter p(this);
    QStyleOptionFrame opt;
    opt.initFrom(this);
    opt.rect = rect();
    opt.lineWidth = kBorder;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    opt.frameShape = QFrame::Panel;
    style()->drawPrimitive(QStyle::PE_Frame, &opt, &p, this);
}
#endif
