#pragma once
#include <QUrl>
#include <QWidget>
#include <functional>

#include "core/update.h" // product_site, product_url

// The welcome view of the main window.  On first activation it asks the product web
// server for "update/mwelcome.html"; when the first document lacks "Welcome to
// Wordharvest" (no network, an error page) the local "welcome.html" is shown instead.
// The browser engine is made only when the page is first asked for; on the offscreen
// platform a plain text view stands in unless a test asks for the browser.
class TWelcome : public QWidget {
    Q_OBJECT
public:
    enum class Engine { Automatic, Browser, Plain };
    static Engine engine;

    explicit TWelcome(QWidget *parent = nullptr);
    // Navigates to the product's welcome page (once); later calls do nothing.
    void start();
    void navigate(const QUrl &url);
    bool started() const { return m_started; }
    bool usesBrowser() const { return m_browser != nullptr; }
    // The address and the body text of the page shown now.
    QUrl url() const { return m_url; }
    QString bodytext() const { return m_body; }

    // Runs once after the first document (the update check hooks in here).
    static std::function<void()> firstdocument_hook;

signals:
    void documentComplete(const QUrl &url, bool fellBack);

private:
    void ensureView();
    void loaded(bool ok);
    void gotBody(const QString &html);

    QWidget *m_view = nullptr;
    QWidget *m_browser = nullptr;
    QUrl m_url;
    QString m_body;
    bool m_started = false;
    bool m_firstdone = false;
};
