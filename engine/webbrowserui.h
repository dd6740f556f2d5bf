#pragma once
#ifdef WH_HAVE_WEBENGINE
#include <QWebEngineView>

// What the host of a browser view decides instead of the browser: scroll bars, flat scroll
// bars, the sunken border around the page and the browser's own context menu.
struct TEnhancedWebBrowserUI {
    bool EnableScrollBars = true;
    bool EnableFlatScrollBars = false;
    bool Enable3DBorder = true;
    bool EnableContextMenu = true;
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
