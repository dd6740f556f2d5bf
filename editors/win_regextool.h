#pragma once
#include <QDialog>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QWidget;

// The regex test tool ("规则测试"): a rule of the list and page template language matched
// against a pasted source, every match and group listed.  Free-standing: it stays open after
// the editor that opened it has closed, and frees itself when closed.
class TFrm_test : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_test(QWidget *owner = nullptr);
    ~TFrm_test() override;

    QPushButton *btn_test = nullptr; // 测试
    QPushButton *Btn_ok = nullptr;   // 关闭
    QCheckBox *chkg = nullptr;       // 查找全部
    QPlainTextEdit *memo3 = nullptr; // 网页源码
    QPlainTextEdit *memo2 = nullptr; // 规则
    QPlainTextEdit *memo1 = nullptr; // 匹配结果项
    QPlainTextEdit *memo4 = nullptr; // 匹配结果子项
    QWidget *results = nullptr;      // hidden until a test finds a match

    void btn_testClick();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void done(int r) override;

private:
    QSplitter *outer = nullptr;
    QSplitter *input = nullptr;
    QSplitter *output = nullptr;
};

extern TFrm_test *Frm_test;

// Makes the tool when none is open and shows it without blocking.  Opened from a modal
// window, that window is its owner: a modal window blocks every window it does not own.
TFrm_test *regextool_show(QWidget *owner = nullptr);
// The owner is closing: its tool stays open on its own.
void regextool_release(QWidget *owner);
