/*
 * Runs the modal login browser and gives back the cookie text the user leaves in it.
 * open_loginbrowser puts the address in webviewurl, the dialog loads it when it is first shown,
 * and the start and end of a load switch the button that reads cookies off and on. A new window
 * requested by a page gets a temporary page that passes its address back to the main view. The
 * main page and the temporary one use the same shared profile, whose cookie signals also feed the
 * cookie file while the user logs in.
 */
#include "editors/web_view.h"
#include "core/msg.h"
#include "core/ui/fonts.h"
#include "core/version.h"
#include "engine/webbrowserui.h"
#include "engine/work.h"
#include "platform/browser.h"
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

QString webviewmode;
QString webviewurl;

// Made on the first call and then shared. The application object owns the profile, so a
// QApplication must exist before that call. The static QPointer turns null when the profile is
// destroyed, so no dangling pointer is handed out.
QWebEngineProfile *program_browserprofile()
{
    static QPointer<QWebEngineProfile> profile;
    if (profile)
        return profile;
    // The browser starts without the session cookies of an earlier run; so does the cookie file.
    browser_dropsessioncookies();
    profile = new QWebEngineProfile(QStringLiteral("Wordharvest"), qApp);
    profile->setPersistentStoragePath(QDir(browser_profiledir()).filePath(QStringLiteral("engine")));
    profile->setCachePath(QDir(browser_profiledir()).filePath(QStringLiteral("cache")));
    // Every cookie the browser receives or drops goes to the cookie file too, where the
    // transfer layer finds it (on Windows the system's store is read instead).
    QWebEngineCookieStore *store = profile->cookieStore();
    // Serves both signals below: a removal passes the same domain, path and name with an empty
    // value. A session cookie has no expiry date, so it passes 0 where other cookies pass seconds
    // since the epoch.
    auto keep = [](const QNetworkCookie &c, bool add) {
        const qint64 expires = c.isSessionCookie() ? 0 : c.expirationDate().toSecsSinceEpoch();
        browser_storecookie(c.domain(), c.path(), QString::fromUtf8(c.name()),
                            add ? QString::fromUtf8(c.value()) : QString(), c.isHttpOnly(), c.isSecure(), expires);
    };
    // The profile is the context object of both connections, so they end with it. Each lambda
    // holds its own copy of keep, because the local one is gone when this function returns.
    QObject::connect(store, &QWebEngineCookieStore::cookieAdded, profile, [keep](const QNetworkCookie &c) {
        keep(c, true);
    });
    QObject::connect(store, &QWebEngineCookieStore::cookieRemoved, profile, [keep](const QNetworkCookie &c) {
        keep(c, false);
    });
    return profile;
}

// The login browser shows web pages only: what a page names (a link, a new window, a script's
// change of address) may be a local file or another program's address, which the view neither
// shows nor hands to the system.
static bool web_address(const QUrl &url)
{
    // An address without a scheme fails this test, and so does about:blank, which TLoginPage
    // admits separately.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The page of a new window: its first navigation is handed to the main view and cancelled,
// so pop-ups and links aimed at a new window open in the one view.
class TPopupPage : public QWebEnginePage {
public:
    TPopupPage(QWebEngineProfile *profile, QWebEngineView *main, QObject *parent)
        : QWebEnginePage(profile, parent), m_main(main)
    {
        // Some new windows announce their address only as a change of URL.
        connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl &u) { redirect(u); });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Frames inside the popup's page may load. A main frame navigation is cancelled even when
        // redirect ignores its address.
        if (!isMainFrame)
            return true;
        redirect(url);
        return false;
    }

private:
    void redirect(const QUrl &url)
    {
        // A script may open a window as about:blank and set the real address later; ignoring the
        // blank one keeps the main view on its page. m_main is null once the view has been
        // deleted, and the address is then dropped.
        if (!web_address(url) || !m_main)
            return;
        m_main->load(url);
    }
    QPointer<QWebEngineView> m_main;
};

class TLoginPage : public TBoxedPage {
public:
    TLoginPage(QWebEngineProfile *profile, TFrm_webview *owner) : TBoxedPage(profile, owner), m_owner(owner) {}

protected:
    // The engine navigates the page returned here, which is how a new window's address reaches
    // TPopupPage. The window type is ignored, so tabs, dialogs and background windows are treated
    // alike.
    QWebEnginePage *createWindow(WebWindowType) override { return m_owner->newWindow(); }
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override
    {
        // Only the main frame is restricted: a link to a local file leaves the view where it is,
        // while an embedded frame is let through whatever its scheme.
        return !isMainFrame || web_address(url) || url == QUrl(QStringLiteral("about:blank"));
    }

private:
    TFrm_webview *m_owner;
};

TFrm_webview::TFrm_webview(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_webview"));
    setWindowTitle(QStringLiteral("网站浏览窗"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    QFont f = font();
    f.setFamilies(display_families(datafont));
    f.setPointSize(9);
    setFont(f);
    resize(900, 640);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->setSpacing(2);

    auto *top = new QHBoxLayout;
    top->setSpacing(2);
    top->addWidget(new QLabel(QStringLiteral("网址："), this));
    eurl = new QLineEdit(this);
    eurl->setObjectName(QStringLiteral("eurl"));
    top->addWidget(eurl, 1);
    btn_go = new QPushButton(style()->standardIcon(QStyle::SP_ArrowRight), QString(), this);
    btn_go->setObjectName(QStringLiteral("btn_go"));
    btn_go->setToolTip(QStringLiteral("打开网址"));
    top->addWidget(btn_go);
    lay->addLayout(top);

    auto *split = new QSplitter(Qt::Vertical, this);
    web = new QWebEngineView(split);
    web->setObjectName(QStringLiteral("web"));
    auto *page = new TLoginPage(program_browserprofile(), this);
    // Lets scripts open windows without a click, as some login pages do. Such windows also go
    // through createWindow and end up in the main view.
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    web->setPage(page);
    split->addWidget(web);
    cookiepanel = new QWidget(split);
    auto *cl = new QVBoxLayout(cookiepanel);
    cl->setContentsMargins(0, 0, 0, 0);
    Cookieview = new QPlainTextEdit(cookiepanel);
    Cookieview->setObjectName(QStringLiteral("Cookieview"));
    cl->addWidget(Cookieview);
    split->addWidget(cookiepanel);
    // Index 0 is the browser view, added first, so it takes the extra height when the window
    // grows. The cookie panel at index 1 stays hidden until cookies are asked for.
    split->setStretchFactor(0, 1);
    split->setSizes({480, 120});
    cookiepanel->hide();
    lay->addWidget(split, 1);

    auto *bottom = new QHBoxLayout;
    btn_ie9 = new QPushButton(QStringLiteral("IE9模式"), this);
    btn_ie10 = new QPushButton(QStringLiteral("IE10模式"), this);
    btn_ie11 = new QPushButton(QStringLiteral("IE11模式"), this);
    btn_ie11->setToolTip(QStringLiteral("切换到IE11，切换后需重启软件"));
    btn_ie9->setObjectName(QStringLiteral("btn_ie9"));
    btn_ie10->setObjectName(QStringLiteral("btn_ie10"));
    btn_ie11->setObjectName(QStringLiteral("btn_ie11"));
    // Where the browser has no compatibility mode there is nothing to switch: the buttons say
    // so instead of reporting a change that never happened.
    const bool modes = ie_emulation_available();
    for (QPushButton *b : {btn_ie9, btn_ie10, btn_ie11}) {
        b->setEnabled(modes);
        if (!modes)
            b->setToolTip(QStringLiteral("本系统的浏览器没有IE兼容模式，无需切换"));
        bottom->addWidget(b);
    }
    auto *note = new QLabel(QStringLiteral("请在登录网站时选择自动登录或最长的登录有效期"), this);
    bottom->addWidget(note);
    bottom->addStretch(1);
    Btn_get = new QPushButton(QStringLiteral("获取cookies"), this);
    Btn_get->setObjectName(QStringLiteral("Btn_get"));
    bottom->addWidget(Btn_get);
    bottom->addStretch(1);
    btn_ok = new QPushButton(QStringLiteral("确定"), this);
    btn_ok->setObjectName(QStringLiteral("btn_ok"));
    btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    btn_cancel->setObjectName(QStringLiteral("btn_cancel"));
    bottom->addWidget(btn_ok);
    bottom->addWidget(btn_cancel);
    lay->addLayout(bottom);

    connect(btn_go, &QPushButton::clicked, this, &TFrm_webview::btn_goClick);
    connect(eurl, &QLineEdit::returnPressed, this, &TFrm_webview::btn_goClick);
    connect(Btn_get, &QPushButton::clicked, this, &TFrm_webview::Btn_getClick);
    connect(btn_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_ie9, &QPushButton::clicked, this, [this] { ieModeClick(9999); });
    connect(btn_ie10, &QPushButton::clicked, this, [this] { ieModeClick(10001); });
    connect(btn_ie11, &QPushButton::clicked, this, [this] { ieModeClick(11001); });
    connect(web, &QWebEngineView::loadStarted, this, &TFrm_webview::beforeNavigate);
    connect(web, &QWebEngineView::loadFinished, this, &TFrm_webview::documentComplete);
    // Enter in the address box has to open the address. As a default button, this one could take
    // the key and close the dialog.
    btn_ok->setDefault(false);
    btn_ok->setAutoDefault(false);

    // Centred on the window that opened it (the main window when opened on its own).
    const QWidget *centre = owner ? owner->window() : static_cast<QWidget *>(Frm_work);
    const QRect area = centre ? centre->frameGeometry()
                              : (screen() ? screen()->availableGeometry() : QRect());
    // Aligns the two centres: for an area of 1000 by 800 at the origin the centre is (499, 399),
    // that of the 900 by 640 dialog is (449, 319), and the dialog moves to (50, 80). Without a
    // valid area the window system chooses the place.
    if (area.isValid())
        move(area.center() - rect().center());
}

TFrm_webview::~TFrm_webview()
{
    // The browser goes first: its page must not outlive the view.
    delete m_popup;
    delete web;
}

// Loads the address on the first show only. If the dialog is hidden and shown again, m_activated
// keeps the page the user has reached.
void TFrm_webview::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_activated)
        return;
    m_activated = true;
    eurl->setText(webviewurl);
    btn_goClick();
}

// Shared by the button, the Enter key and the first show. fromUserInput completes an address typed
// without a scheme; blank input leaves the current page alone.
void TFrm_webview::btn_goClick()
{
    const QString text = eurl->text().trimmed();
    if (!text.isEmpty())
        web->load(QUrl::fromUserInput(text));
}

// Cookies read for the previous page must not be confirmed for the next one. After a navigation
// the user has to fetch them again, or an untouched box gives an empty text.
void TFrm_webview::beforeNavigate()
{
    Cookieview->clear();
    Btn_get->setEnabled(false);
}

// Runs when a load ends, whether or not it succeeded. The popup has done its work by then;
// deleteLater lets its own code finish first, and m_popup then becomes null by itself.
void TFrm_webview::documentComplete()
{
    if (m_popup)
        m_popup->deleteLater();
    Btn_get->setEnabled(true);
}

// At most one popup page is held at a time: a second request before the deletion takes effect gets
// the same page. It uses the main page's profile, so both share their cookies.
QWebEnginePage *TFrm_webview::newWindow()
{
    if (!m_popup)
        m_popup = new TPopupPage(web->page()->profile(), web, this);
    return m_popup;
}

void TFrm_webview::Btn_getClick()
{
    cookiepanel->show();
    if (ver_compare(ie_version(), QStringLiteral("8")) < 0
        && !msgbox(QStringLiteral("您的IE浏览器版本低于IE8，获取的Cookies可能不完整，是否继续？"),
                   QStringLiteral("询问"), MsgKind::Question))
        return;
    // The address the view has reached counts, not the text in the address box, since a login
    // often redirects.
    const QString url = web->url().toString();
    QString cookies;
    if (ie_cookie_ex(url, cookies))
        ie_cookie(url, cookies);
    Cookieview->setPlainText(cookies);
}

void TFrm_webview::ieModeClick(int value)
{
    if (ie_emulation(value))
        msgbox(QStringLiteral("IE模式修改成功，请重新启动软件"));
    else
        msgbox(QStringLiteral("当前设置需要管理员权限，请以管理员身份重新运行本程序"));
}

bool open_loginbrowser(QWidget *owner, const QString &url, const QString &mode, QString &cookies)
{
    if (url.trimmed().isEmpty() || url.trimmed() == QLatin1String("http://")) {
        msgbox(QStringLiteral("请填写正确登录网址"));
        return false;
    }
    // Must be set before exec, because the dialog reads it in its first showEvent.
    webviewurl = url;
    webviewmode = mode;
    auto *w = new TFrm_webview(owner);
    const bool ok = w->exec() == QDialog::Accepted;
    // Takes the box as it stands, including changes typed by hand, and must read it before the
    // dialog is deleted. When the user cancels, the caller's text is untouched.
    if (ok)
        cookies = w->Cookieview->toPlainText();
    delete w;
    return ok;
}
