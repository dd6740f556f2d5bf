#pragma once
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;
class QToolBar;
class QToolButton;

// The editor of one publishing field's value template: a large text box, three tag
// buttons and a tag check on OK.  The result goes to editresult (editors/win_editor.h).
// Made by its caller, freed when closed.
class Tfrm_posteditor : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_posteditor(QWidget *owner = nullptr);

    QPlainTextEdit *content = nullptr;
    QToolBar *bar = nullptr;
    QToolButton *btn_data = nullptr;   // 数据项
    QToolButton *btn_random = nullptr; // 随机
    QToolButton *btn_time = nullptr;   // 时间
    QPushButton *btn_ok = nullptr;
    QPushButton *btn_cancel = nullptr;

    void btn_okClick();
    // Asks for the value of a tag in the input dialog and inserts the tag at the caret.
    void insertTag(int dlgmode, const QString &prompt, const QString &kind);

protected:
    void showEvent(QShowEvent *e) override;
};

// Opens the field editor over owner on text; on OK text takes the result (every line
// followed by CR LF) and the answer is true.
bool open_posteditor(QWidget *owner, QString &text);
