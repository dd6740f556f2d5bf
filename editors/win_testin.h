#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TCjEditor;

// The content that the test input window's 测试 button hands back to a step test; the tests
// clear it before they open the window.
extern QString testinput;

// The test input window ("规则测试"): asks a step test for a URL or a page source and can
// fetch a page with the access settings of the rule being edited.  Modal, freed after each use;
// any close stops the running test.
class Tfrm_TestIn : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_TestIn(QWidget *owner = nullptr);
    ~Tfrm_TestIn() override;

    QLabel *header = nullptr;
    QWidget *urlbar = nullptr;         // 网址栏
    QLineEdit *mlink = nullptr;
    QPushButton *btn_get = nullptr;    // 采集源代码
    QPlainTextEdit *Mcontent = nullptr;
    QPushButton *btn_Indo = nullptr;   // 测试
    QPushButton *btn_incancel = nullptr; // 取消

    // The editor whose record the window fetches with (null: no fetching).
    TCjEditor *editor = nullptr;

    void btn_getClick();

protected:
    void done(int r) override;
};

extern Tfrm_TestIn *Frm_TestIn;

// Shows the test input window with the caption in one of the modes (1 URL bar with the test URL,
// 2 no URL bar and the test URL in the content pane, 3 URL bar and nothing prefilled, else
// neither); 1 when the user pressed 测试.
int showtestin(TCjEditor *editor, const QString &caption, int mode);
// A page fetched once with the rule's access settings, for the test input window; empty on failure.
QString F_gethtml(TCjEditor *editor, const QString &url);
