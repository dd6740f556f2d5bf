#include "engine/welcome.h"
#include "core/appdir.h"
#include "core/inifile.h"
#include "core/msg.h"
#include "core/settings.h"
#include "core/text.h"
#include "engine/webbrowserui.h"
#include "engine/work.h"
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>
#ifdef WH_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#endif

TWelcome::Engine TWelcome::engine = TWelcome::Engine::Automatic;
// After the first document: the update check of the menu command, when the settings ask for it.
std::function<void()> TWelcome::firstdocument_hook = [] { update_check(2, QString(), kProductKey); };

TWelcome::TWelcome(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Webinfo"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
}

void TWelcome::ensureView()
{
    if (m_view)
        return;
    bool browser = engine == Engine::Browser || (engine == Engine::Automatic && !msg_unattended());
#ifdef WH_HAVE_WEBENGINE
    if (browser) {
        // No scroll bars, no border and no menu of the browser's own on the welcome page.
        auto *v = new TWebBrowserWithUI(this);
        v->UISettings.EnableScrollBars = false;
        v->UISettings.EnableFlatScrollBars = false;
        v->UISettings.Enable3DBorder = false;
        v->UISettings.EnableContextMenu = false;
        v->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
        connect(v, &QWebEngineView::loadFinished, this, &TWelcome::loaded);
        m_view = m_browser = v;
    }
#else
    browser = false;
#endif
    if (!m_view) {
        auto *t = new QTextBrowser(this);
        t->setFrameShape(QFrame::NoFrame);
        t->setContextMenuPolicy(Qt::NoContextMenu);
        t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t->setOpenLinks(false);
        // Without scroll bars the page must fit: no margin of the view's own around it.
        t->document()->setDocumentMargin(0);
        m_view = t;
    }
    layout()->addWidget(m_view);
}

void TWelcome::start()
{
    if (m_started)
        return;
    m_started = true;
    const QString site = product_site();
    // Without a product site the local page is the welcome page, and nothing is asked of the net.
    if (site.isEmpty())
        navigate(QUrl::fromLocalFile(app_dir() + QStringLiteral("welcome.html")));
    else
        navigate(QUrl(site + QStringLiteral("update/mwelcome.html?") + rand_string(3)));
}

void TWelcome::navigate(const QUrl &url)
{
    ensureView();
    m_url = url;
#ifdef WH_HAVE_WEBENGINE
    if (auto *v = qobject_cast<QWebEngineView *>(m_browser)) {
        v->load(url);
        return;
    }
#endif
    // The plain view reads local files only; an address on the web counts as unreachable.
    auto *t = static_cast<QTextBrowser *>(m_view);
    QString html;
    if (url.isLocalFile()) {
        QFile f(url.toLocalFile());
        if (f.open(QIODevice::ReadOnly))
            html = QString::fromUtf8(f.readAll());
    }
    t->setHtml(html);
    QMetaObject::invokeMethod(this, [this, html] { gotBody(html); }, Qt::QueuedConnection);
}

void TWelcome::loaded(bool)
{
#ifdef WH_HAVE_WEBENGINE
    if (auto *v = qobject_cast<QWebEngineView *>(m_browser))
        v->page()->toHtml([this](const QString &html) { gotBody(html); });
#endif
}

void TWelcome::gotBody(const QString &html)
{
    m_body = html;
    if (m_firstdone) {
        emit documentComplete(m_url, false);
        return;
    }
    m_firstdone = true;
    bool fellback = false;
    const QUrl local = QUrl::fromLocalFile(app_dir() + QStringLiteral("welcome.html"));
    if (m_url != local && !html.contains(QStringLiteral("Welcome to Wordharvest"), Qt::CaseInsensitive)) {
        fellback = true;
        navigate(local);
    }
    // No product site, no update check.
    if (rdatabase.autoupdate && firstdocument_hook && !product_site().isEmpty())
        firstdocument_hook();
    emit documentComplete(m_url, fellback);
}
