/*
 * Lets the user set or clear a password and lock the configuration windows with it. The dialog
 * filters what is typed, and its confirm step puts the encoded password in rdatabase.lockpwd and
 * in the base table. The lock command reads that same field, opens the dialog first when it is
 * empty, and then sets rdataconfig.islock. The dialog reads that flag once, while it is built, to
 * choose between the password panel and the notice.
 */
#include "engine/lockwin.h"
#include "core/hashtext.h"
#include "core/msg.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/dm.h"
#include "core/sqldb.h"
#include "core/ui/fonts.h"
#include "engine/timerdlg.h"
#include "engine/work.h"
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Null whenever no window exists: N15Click fills it and the destructor clears it, so a later call
// never reaches a freed dialog.
Tfrm_lockreg *frm_lockreg = nullptr;

namespace {
// What the password fields take: digits, ASCII letters, "%" and "'".
bool password_char(QChar c)
{
    // Compares code units against ASCII ranges, so full-width digits and accented letters are
    // refused, which QChar's own letter and digit tests would accept.
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '%' || u == '\'';
}
} // namespace

Tfrm_lockreg::Tfrm_lockreg(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("frm_lockreg"));
    setWindowTitle(QStringLiteral("锁定设置"));
    QFont f = font();
    f.setFamilies(display_families(datafont));
    f.setPointSize(9);
    setFont(f);

    hpset = new QGroupBox(QStringLiteral("在此设置锁定密码，用于解锁配置窗口"), this);
    hpset->setObjectName(QStringLiteral("hpset"));
    auto *grid = new QGridLayout(hpset);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(8);
    Epwd1 = new QLineEdit(hpset);
    Epwd1->setObjectName(QStringLiteral("Epwd1"));
    Epwd1->setToolTip(QStringLiteral("填写您的锁定密码"));
    Epwd2 = new QLineEdit(hpset);
    Epwd2->setObjectName(QStringLiteral("Epwd2"));
    for (QLineEdit *e : {Epwd1, Epwd2}) {
        e->setMaxLength(15);
        e->setEchoMode(QLineEdit::Password);
        // Each typed character shows as "*", whatever the style's own mask character is.
        e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
        e->setFixedWidth(150);
        // The filter sees each key before the field does, so a refused character never reaches the
        // text.
        e->installEventFilter(this);
    }
    auto *note = new QLabel(QStringLiteral("(1-15位数字或字母)"), hpset);
    note->setStyleSheet(QStringLiteral("color: gray;"));
    grid->addWidget(new QLabel(QStringLiteral("新密码:"), hpset), 0, 0, Qt::AlignRight);
    grid->addWidget(Epwd1, 0, 1);
    grid->addWidget(note, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("重复密码:"), hpset), 1, 0, Qt::AlignRight);
    grid->addWidget(Epwd2, 1, 1);
    grid->setColumnStretch(2, 1);

    // While locked the password cannot be changed here: the user unlocks first through any
    // guarded command and then comes back.
    Llocked = new QLabel(QStringLiteral("软件配置窗口已经锁定，请先打开任一配置窗口并输入锁定密码解锁，"
                                        "然后再设置锁定密码。"),
                         this);
    Llocked->setObjectName(QStringLiteral("Llocked"));
    Llocked->setWordWrap(true);
    Llocked->setFixedWidth(360);

    btn_reg = new QPushButton(QStringLiteral("确定"), this);
    btn_reg->setObjectName(QStringLiteral("btn_reg"));
    btn_reg->installEventFilter(this);
    btn_close = new QPushButton(QStringLiteral("取消"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    connect(btn_reg, &QPushButton::clicked, this, &Tfrm_lockreg::btn_regClick);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_reg);
    buttons->addWidget(btn_close);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 12, 12, 12);
    lay->addWidget(hpset);
    lay->addWidget(Llocked);
    lay->addLayout(buttons);

    // Sampled once: a change of the lock while this window exists does not switch the panels.
    const bool locked = rdataconfig.islock;
    hpset->setVisible(!locked);
    btn_reg->setVisible(!locked);
    Llocked->setVisible(locked);
    if (!locked)
        Epwd1->setFocus();
    // The size is fixed only after the visibility is settled, because hidden widgets take no room
    // in the layout; done earlier, the hint would still count the part that is not shown.
    lay->activate();
    setFixedSize(sizeHint());
    if (Frm_work)
        move(Frm_work->frameGeometry().center() - rect().center());
}

Tfrm_lockreg::~Tfrm_lockreg()
{
    // Clears the global only if it points to this window, so destroying another instance leaves it
    // intact.
    if (frm_lockreg == this)
        frm_lockreg = nullptr;
}

void Tfrm_lockreg::btn_regClick()
{
    const QString p1 = Epwd1->text().trimmed();
    const QString p2 = Epwd2->text().trimmed();
    if (p1.size() >= 16) {
        msgbox(QStringLiteral("密码不能超过15位"));
        return;
    }
    if (p1 != p2) {
        msgbox(QStringLiteral("两次输入密码不一致"));
        return;
    }
    QString stored;
    // Two empty fields match and so get this far: that is how a password is removed. The lock is
    // lifted with it, since no password would remain to unlock with. Otherwise "abc", for example,
    // is stored as "YWJj".
    if (p1.isEmpty())
        rdataconfig.islock = false;
    else
        stored = base64_encode(p1);
    // Memory holds the new password for the rest of the run even when the row cannot be written.
    rdatabase.lockpwd = stored;
    sql::exec(sql::db(TDM::base_connection()), QStringLiteral("update base set lockpwd=:pwd"),
              {{QStringLiteral(":pwd"), stored}});
    accept();
}

// Returning true swallows the event, false hands it on to the watched widget.
bool Tfrm_lockreg::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            btn_reg->click();
            return true;
        // These keys carry a control character as their text (Backspace gives code 8, Tab 9), so
        // the alphabet test below would swallow them; they must be let through before it.
        case Qt::Key_Backspace:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Delete:
            return false;
        default:
            break;
        }
        // Keys that type nothing (arrows, Home, End) move the caret as usual; a typed character
        // passes only from the password alphabet.
        const QString t = k->text();
        if (t.isEmpty())
            return false;
        // "a" gives false and is typed; a space gives true and is dropped.
        return !(t.size() == 1 && password_char(t.at(0)));
    }
    if (e->type() == QEvent::InputMethod) {
        // An input method can commit several characters at once, and a single one outside the
        // alphabet drops the whole commit. An empty commit, as during composition, falls through
        // to the base class.
        const QString t = static_cast<QInputMethodEvent *>(e)->commitString();
        for (QChar c : t)
            if (!password_char(c))
                return true;
    }
    return QDialog::eventFilter(o, e);
}

void N15Click()
{
    if (!frm_lockreg)
        frm_lockreg = new Tfrm_lockreg(nullptr);
    // exec() blocks until the dialog closes, so a caller can read the new rdatabase.lockpwd as
    // soon as this returns.
    frm_lockreg->exec();   // frees the window as it closes
}

void N16Click()
{
    if (rdatabase.lockpwd.trimmed().isEmpty()) {
        // N15Click is called directly below, not through its registered command, so the guard
        // given at registration does not apply and a running job has to be checked for here.
        if (workflag) {
            msgbox(kWorkingRefusal);
            return;
        }
        N15Click();
    }
    // Tested again because the user may have cancelled the dialog or confirmed it with empty
    // fields; locking then would leave no password to unlock with.
    if (rdatabase.lockpwd.trimmed().isEmpty())
        return;
    rdataconfig.islock = true;
    // Armed before the message box, which holds up this function until it closes; 3000 is in
    // milliseconds.
    ArmTimedDialog(3000, true);
    msgbox(QStringLiteral("软件配置窗口已经锁定"));
}

void lock_windows_register()
{
    // The lock settings never ask for the password; locking needs none and is allowed while
    // a job runs once a password is stored (N16Click refuses the settings part itself).
    TFrm_work::register_window(QStringLiteral("N15"), N15Click, TFrm_work::Guard::NoLock);
    TFrm_work::register_window(QStringLiteral("N16"), N16Click, TFrm_work::Guard::None);
}
