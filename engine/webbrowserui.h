#pragma once
#ifdef WH_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>

// What the host of a browser view decides instead of the browser: scroll bars, flat scroll
// bars, the sunken border around the page and the browser's own context menu.
struct TEnhancedWebBrowserUI {
    bool EnableScrollBars = true;
    bool EnableFlatScrollBars = false;
    bool Enable3DBorder = true;
    bool EnableContextMenu = true;
};

// A page whose script boxes (alert, confirm, prompt) reach the user as the program's own: alerts
// and confirms through its message routine, their text shown as text.  A page that asks without
// end (a box in a loop) would hold its window for ever: past a few boxes for one loaded page its
// further ones are answered as dismissed.
class TBoxedPage : public QWebEnginePage {
public:
    TBoxedPage(QWebEngineProfile *profile, QObject *parent);

protected:
    void javaScriptAlert(const QUrl &origin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &origin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &defaultValue,
                          QString *result) override;

private:
    bool box_allowed() { return m_boxes++ < 3; }
    int m_boxes = 0;
};

// A browser view that asks its settings each time: the scroll bars when a document is set
// up (so a change applies from the next page), the menu on every right click, the border
// whenever it is drawn.
class TWebBrowserWithUI : public QWebEngineView {
    Q_OBJECT
public:
    explicit TWebBrowserWithUI(QWidget *parent = nullptr);

    TEnhancedWebBrowserUI UISettings;

    // Width of the sunken border when it is on.
    static constexpr int kBorder = 2;

protected:
    void contextMenuEvent(QContextMenuEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void documentStarting();
};
#endif
