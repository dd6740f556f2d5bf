#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The lock settings window "锁定设置": sets or clears the lock password (table base, column
// lockpwd: Base64 of the UTF-8 bytes of the trimmed password, empty for none).  The password
// panel shows only when the window is made while the configuration is unlocked.  Made on
// demand, shown modally, freed when it closes.
class Tfrm_lockreg : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm_lockreg(QWidget *owner = nullptr);
    ~Tfrm_lockreg() override;

    QGroupBox *hpset = nullptr;
    QLineEdit *Epwd1 = nullptr;
    QLineEdit *Epwd2 = nullptr;
    QPushButton *btn_reg = nullptr;
    QPushButton *btn_close = nullptr;
    QLabel *Llocked = nullptr;   // shown instead of the panel while the configuration is locked

    void btn_regClick();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
};

extern Tfrm_lockreg *frm_lockreg;

// "锁定设置": makes the window when there is none and shows it modally.
void N15Click();
// "锁定": without a stored password first the lock settings (refused while a job runs); then,
// with one stored, locks the configuration and says so in a box that closes after three seconds.
void N16Click();

// Registers both commands with the main window.
void lock_windows_register();
