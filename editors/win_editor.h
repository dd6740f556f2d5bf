#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QTextEdit;
class QToolBar;
class QToolButton;
class QWidget;
class QPushButton;

// The result text of the tag editor and the publishing field editor: the opener clears it
// before showing the editor and reads it after OK.
extern QString editresult;

// The tag editor: one text of the rule language, written with a toolbar of tags.  Mode 1
// is the find text of a cleanup rule, mode 2 its replacement, mode 3 an automatic list
// address (with a preview of the addresses it yields).  Made by its caller, freed when
// closed.
class Tfrm_editor : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_editor(QWidget *owner = nullptr);
    ~Tfrm_editor() override;

    // Remembers the mode and shows the toolbar buttons, header and panels it needs; any
    // other flag leaves the window as made.
    void btn_init(int flag);
    int editmode = 0;

    QToolBar *bar_editor = nullptr;
    QToolButton *TB2 = nullptr;    // 参数
    QToolButton *TB5 = nullptr;    // 参数1, with 参数2..参数9
    QToolButton *TB1 = nullptr;    // 变量
    QToolButton *TBnoeq = nullptr; // 非等式
    QToolButton *TBnull = nullptr; // 空值
    QToolButton *TB3 = nullptr;    // 换行
    QToolButton *TB4 = nullptr;    // 空格
    QToolButton *TB7 = nullptr;    // 随机值
    QToolButton *TB6 = nullptr;    // 分隔
    QToolButton *TBtime = nullptr; // 时间
    QToolButton *TB8 = nullptr;    // 步进
    QToolButton *TB9 = nullptr;    // 子循环
    QToolButton *TBlist = nullptr; // 列表数据
    QToolButton *TBrndpos = nullptr; // 随机定位
    QLabel *header = nullptr;
    QPlainTextEdit *content = nullptr;
    QWidget *prepanel = nullptr;
    QTextEdit *precontent = nullptr;
    QPushButton *btn_ok = nullptr;
    QPushButton *btn_cancel = nullptr;

    void btn_okClick();
    // The toolbar's actions, by the caption of their button or menu entry.
    void insertParam();
    void insertItemdata(int n);
    void insertListData(const QString &item);
    void insertRandom();
    void insertStep();
    void insertStepLoop();
    void insertTime();
    void insertRandomPos();
    void replaceNoeq();
    void replaceNull();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void insertText(const QString &text);
    bool askInput(int mode, const QString &prompt, bool clear);
    void updatePreview();
};

// Opens the tag editor over owner in the mode; modes 1 and 2 start from text.  On OK text
// takes the result (lines ending with CR LF) and the answer is true; 取消 leaves it alone.
bool open_tageditor(QWidget *owner, int mode, QString &text);

// The text of a plain-text box with CR LF line ends, and a stored text made fit for one.
QString memo_text(const QPlainTextEdit *memo);
void memo_settext(QPlainTextEdit *memo, const QString &text);
// Selects the part of a memo that a checker reported in its CR LF text (1-based start).
void memo_selectfault(QPlainTextEdit *memo, const QString &crlftext, int start, int length);
