#pragma once
#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;

// The shared answer of the input dialog: set by OK, emptied by Cancel.
extern QString inputresult;
// Chooses the mode (1..7) of the next showing: 1 a line, 2 lines, 3 counter fields,
// 4 counter fields always looping, 5 a time format, 6 a count range, 7 a choice from a list.
void setDlgmodal(int aModal);

// The small modal input dialog of the editors.  The caller creates it, may set the
// prompt and fill the list, shows it modally and reads inputresult after OK.  It frees
// itself when closed.
class TInputDlg : public QDialog {
    Q_OBJECT
public:
    explicit TInputDlg(QWidget *owner = nullptr);
    ~TInputDlg() override;

    QLabel *ltip = nullptr;
    QLineEdit *msg = nullptr;
    QPlainTextEdit *msgmult = nullptr;
    QListWidget *msglist = nullptr;
    QWidget *pan3 = nullptr;
    QCheckBox *Eloop = nullptr;
    QLineEdit *Estart = nullptr;
    QLineEdit *Eend = nullptr;
    QLineEdit *Estep = nullptr;
    QWidget *panrp = nullptr;
    QSpinBox *Emin = nullptr;
    QSpinBox *Emax = nullptr;
    QWidget *Pantime = nullptr;
    QPushButton *Btn_ok = nullptr;
    QPushButton *Btn_cancel = nullptr;

    int mode() const;
    void Btn_okClick();
    void Btn_cancelClick();
    // Every way of cancelling (the button, Escape, the close box) leaves no answer behind.
    void reject() override;

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void layoutFor(int mode);
    void buildTimeButtons();
    bool checkNumber(QLineEdit *e);
};
