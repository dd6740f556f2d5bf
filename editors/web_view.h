#pragma once
#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class QWebEngineView;
#include <QWebEnginePage>
class QWebEngineProfile;

// The login browser "网站浏览窗": the user logs in to a site, "获取cookies" reads the cookies
// the browser's store now holds for the page, "确定" hands them to the rule being edited.
extern QString webviewmode; // "cj" (collection rule, lgcookies) or "post" (publishing rule, postcookies)
extern QString webviewurl;  // the login address to open

// Opens the login browser modally on url for the rule editor owner.  An empty address or
// one that is exactly "http://" is refused with "请填写正确登录网址".  True when the user
// left with "确定": cookies then holds the cookie text to store into the rule's cookie
// column (empty when the store holds none for the page); false leaves cookies alone.
bool open_loginbrowser(QWidget *owner, const QString &url, const QString &mode, QString &cookies);

// The program's own browser profile, shared by every browser view that logs in or asks for the
// user agent.  On Linux the cookies it receives are kept in the profile's cookie file, which
// the transfer layer reads (platform/browser.h).
QWebEngineProfile *program_browserprofile();

class TFrm_webview : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_webview(QWidget *owner = nullptr);
    ~TFrm_webview() override;

    QLineEdit *eurl = nullptr;
    QPushButton *btn_go = nullptr;
    QWebEngineView *web = nullptr;
    QWidget *cookiepanel = nullptr;
    QPlainTextEdit *Cookieview = nullptr;
    QPushButton *btn_ie9 = nullptr;
    QPushButton *btn_ie10 = nullptr;
    QPushButton *btn_ie11 = nullptr;
    QPushButton *Btn_get = nullptr;
    QPushButton *btn_ok = nullptr;
    QPushButton *btn_cancel = nullptr;

    void btn_goClick();
    void Btn_getClick();
    void ieModeClick(int value);
    // The temporary page that stands for a new window, while one exists.
    QWebEnginePage *popup() const { return m_popup; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    friend class TLoginPage;
    QWebEnginePage *newWindow();
    void beforeNavigate();
    void documentComplete();

    QPointer<QWebEnginePage> m_popup;
    bool m_activated = false;
};
