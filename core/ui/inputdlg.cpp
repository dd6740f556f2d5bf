/*
 * Asks the user for one answer in a small dialog and leaves it as text in inputresult. The mode is
 * a setting shared by the whole file, so it has to be chosen with setDlgmodal before the dialog is
 * shown. The constructor builds the widgets of all modes at once; layoutFor hides them and places
 * those the mode needs, and showEvent runs it again. OK turns the fields of that same mode into
 * the answer string, while cancelling empties it. The start and end numbers are watched by
 * eventFilter, and checkNumber can hold back OK.
 */
#include "core/ui/inputdlg.h"
#include "core/msg.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>

// Kept outside the dialog because the dialog deletes itself on closing; the answer can still be
// read afterwards.
QString inputresult;
// Shared by all instances and kept until the next setDlgmodal. It must not change between showing
// and OK: layoutFor would have placed the fields of one mode and Btn_okClick would read those of
// another. A value outside 2 to 7 gives the single line.
static int g_dlgmodal = 1;

void setDlgmodal(int aModal) { g_dlgmodal = aModal; }

static const int kWidth = 260;

TInputDlg::TInputDlg(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    // The owner's font: every window of the program shows the display font.
    setAttribute(Qt::WA_WindowPropagation);
    setWindowTitle(QStringLiteral("输入窗"));
    ltip = new QLabel(QStringLiteral("请填写："), this);
    msg = new QLineEdit(this);
    msg->setMaxLength(50);
    msgmult = new QPlainTextEdit(this);
    msgmult->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    msglist = new QListWidget(this);
    msglist->setStyleSheet(QStringLiteral("QListWidget::item { height: 18px; }"));

    pan3 = new QWidget(this);
    auto *g3 = new QGridLayout(pan3);
    g3->setContentsMargins(8, 4, 8, 4);
    Eloop = new QCheckBox(pan3);
    Eloop->setToolTip(QStringLiteral("是否循环自动列表"));
    Estart = new QLineEdit(QStringLiteral("5"), pan3);
    Eend = new QLineEdit(QStringLiteral("1"), pan3);
    Estep = new QLineEdit(pan3);
    // Key presses and focus changes of these two fields pass through eventFilter. Nineteen
    // characters are as many digits as the largest 64-bit number has, yet 9999999999999999999 is
    // still too big, so the length limit does not replace checkNumber.
    for (QLineEdit *e : {Estart, Eend}) {
        e->setMaxLength(19);
        e->installEventFilter(this);
    }
    // Accepts an empty field or 1 to 15 digits without a leading zero, so a step of 0 cannot be
    // typed. An empty step becomes 1 in or_one.
    Estep->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[1-9][0-9]{0,14}$|^$")), Estep));
    g3->addWidget(new QLabel(QStringLiteral("循环"), pan3), 0, 0);
    g3->addWidget(new QLabel(QStringLiteral("起始编号"), pan3), 0, 1);
    g3->addWidget(new QLabel(QStringLiteral("结束编号"), pan3), 0, 2);
    g3->addWidget(new QLabel(QStringLiteral("步长"), pan3), 0, 3);
    g3->addWidget(Eloop, 1, 0);
    g3->addWidget(Estart, 1, 1);
    g3->addWidget(Eend, 1, 2);
    g3->addWidget(Estep, 1, 3);

    panrp = new QWidget(this);
    auto *gr = new QGridLayout(panrp);
    gr->setContentsMargins(8, 0, 8, 0);
    Emin = new QSpinBox(panrp);
    Emin->setRange(0, 100);
    Emin->setValue(1);
    Emax = new QSpinBox(panrp);
    Emax->setRange(1, 100);
    Emax->setValue(1);
    gr->addWidget(new QLabel(QStringLiteral("最小次数："), panrp), 0, 0);
    gr->addWidget(Emin, 0, 1);
    gr->addWidget(new QLabel(QStringLiteral("最多次数："), panrp), 0, 2);
    gr->addWidget(Emax, 0, 3);

    Pantime = new QWidget(this);
    buildTimeButtons();

    Btn_ok = new QPushButton(QStringLiteral("确定"), this);
    Btn_cancel = new QPushButton(QStringLiteral("取消"), this);
    Btn_ok->setDefault(true);
    connect(Btn_ok, &QPushButton::clicked, this, &TInputDlg::Btn_okClick);
    connect(Btn_cancel, &QPushButton::clicked, this, &TInputDlg::Btn_cancelClick);
    // Has to come last, since layoutFor touches the panels, the input fields and both buttons.
    layoutFor(g_dlgmodal);
}

TInputDlg::~TInputDlg() = default;

int TInputDlg::mode() const { return g_dlgmodal; }

// Fills Pantime from a table: the row, the caption, the format code to insert and the tooltip. A
// new code needs just a new table line, because the column follows from the order of the lines
// within a row.
void TInputDlg::buildTimeButtons()
{
    struct B { int row; const char *caption; const char *insert; const char *hint; };
    static const B buttons[] = {
        {0, "年", "Y", "中文年份代码格式\nY、YYYY：4位中文数字，如 “一九九八”、“二零一三”\nYY：2位中文数字，如 “九七”、“一二”"},
        {0, "月", "M", "中文月份代码格式\nM：中文数字，如 “一”、“十一”"},
        {0, "日", "D", "中文日期代码格式\nD：中文数字，如 “一”、“十一”、“三十一”"},
        {0, "时", "H", "中文小时代码格式\nH：24小时制中文数字，如 “零”、“十一”、“二十三”"},
        {0, "分", "I", "中文分钟代码格式\nI：中文数字，如 “零”、“十一”、“五十九”"},
        {0, "秒", "S", "中文秒钟代码格式\nS：中文数字，如 “零”、“十一”、“五十九”"},
        {0, "星期", "W", "中文星期代码格式\nW：中文星期几，如 “星期一”、“星期日”"},
        {1, "年", "y", "数字年份代码格式\ny、yyyy：4位数字，如 “1998”、“2013”\nyy：2位数字，如 “98”、“12”"},
        {1, "月", "m", "数字月份代码格式\nm：数字不补0，如 “1”、“12”\nmm：数字补0，如 “01”、“09”"},
        {1, "日", "d", "数字日期代码格式\nd：数字不补0，如 “1”、“13”、“31”\ndd：数字补0，如 “01”、“09”、“31”"},
        {1, "时", "h", "数字小时代码格式\nh：24小时制数字不补0，如 “0”、“5”、“23”\nhh：24小时制数字补0，如 “00”、“05”、“23”"},
        {1, "分", "i", "数字分钟代码格式\ni：数字不补0，如 “0”、“9”、“59”\nii：数字补0，如 “01”、“09”、“59”"},
        {1, "秒", "s", "数字秒钟代码格式\ns：数字不补0，如 “1”、“12”、“59”\nss：数字补0，如 “01”、“09”、“59”"},
        {1, "星期", "w", "英文星期代码格式\nw：英文星期几，如 “Monday”、“Friday”、“Sunday”"},
        {2, "时间戳", "u", "unix时间戳代码格式\nu：本地系统时间的时间戳"},
        {2, "标准时间", "y-mm-dd hh:ii:ss", "标准时间格式代码：y-mm-dd hh:ii:ss"},
        {2, "标准中文日期", "Y年M月D日", "标准中文日期格式代码：Y年M月D日"},
    };
    auto *g = new QGridLayout(Pantime);
    g->setContentsMargins(4, 2, 4, 2);
    g->setHorizontalSpacing(1);
    g->setVerticalSpacing(1);
    const char *rows[] = {"中文：", "数字：", "其它："};
    for (int r = 0; r < 3; ++r)
        g->addWidget(new QLabel(QString::fromUtf8(rows[r]), Pantime), r, 0);
    // The next free column of each row; column 0 holds the row's label.
    int col[3] = {1, 1, 1};
    for (const B &b : buttons) {
        auto *btn = new QPushButton(QString::fromUtf8(b.caption), Pantime);
        // Font colour E43205, given blue first.
        btn->setStyleSheet(QStringLiteral("QPushButton { color: #0532e4; padding: 1px 2px; }"));
        btn->setToolTip(QString::fromUtf8(b.hint));
        // A click must not take the focus from msgmult, so that the user can go on typing after
        // the inserted code.
        btn->setFocusPolicy(Qt::NoFocus);
        const QString text = QString::fromUtf8(b.insert);
        connect(btn, &QPushButton::clicked, this, [this, text] { msgmult->insertPlainText(text); });
        // The longer captions of the last row take two columns each, so its three buttons start at
        // columns 1, 3 and 5, while the seven buttons of the other rows fill columns 1 to 7.
        const int span = b.row == 2 ? 2 : 1;
        g->addWidget(btn, b.row, col[b.row], 1, span);
        col[b.row] += span;
    }
}

// Starts by hiding all the input widgets, so it can be called again after a mode change without
// leaving fields of the earlier mode on view. Each case then places and shows its own and may move
// the button row down through top.
void TInputDlg::layoutFor(int m)
{
    for (QWidget *w : {static_cast<QWidget *>(ltip), static_cast<QWidget *>(msg), static_cast<QWidget *>(msgmult),
                       static_cast<QWidget *>(msglist), pan3, panrp, Pantime})
        w->hide();
    int top = 60;
    int height = -1;
    const int inner = kWidth - 20;
    switch (m) {
    case 2:
        ltip->setGeometry(10, 8, inner, 18);
        msgmult->setGeometry(10, 30, inner, 150);
        ltip->show();
        msgmult->show();
        top = 190;
        break;
    case 3:
    case 4:
        pan3->setGeometry(0, 2, kWidth, 56);
        pan3->show();
        if (m == 4) {
            // The box is shown ticked but takes neither clicks nor focus, so the user cannot
            // untick it. Btn_okClick writes "loop" in this mode whatever the box says.
            Eloop->setChecked(true);
            Eloop->setAttribute(Qt::WA_TransparentForMouseEvents, true);
            Eloop->setFocusPolicy(Qt::NoFocus);
        }
        break;
    case 5:
        Pantime->setGeometry(0, 0, kWidth, 74);
        ltip->setGeometry(10, 75, inner, 18);
        msgmult->setGeometry(10, 95, inner, 80);
        Pantime->show();
        ltip->show();
        msgmult->show();
        top = 190;
        height = 250;
        break;
    case 6:
        ltip->setGeometry(10, 6, inner, 18);
        panrp->setGeometry(0, 26, kWidth, 30);
        ltip->show();
        panrp->show();
        break;
    case 7:
        ltip->setGeometry(10, 8, inner, 18);
        msglist->setGeometry(10, 30, inner, 150);
        ltip->show();
        msglist->show();
        top = 190;
        break;
    default:
        ltip->setGeometry(10, 8, inner, 18);
        msg->setGeometry(10, 30, inner, 24);
        ltip->show();
        msg->show();
        break;
    }
    // The two 80-pixel buttons stand 10 pixels apart around the middle: with a width of 260 they
    // start at 45 and 135.
    Btn_ok->setGeometry(kWidth / 2 - 85, top, 80, 26);
    Btn_cancel->setGeometry(kWidth / 2 + 5, top, 80, 26);
    // Without a height of its own, a mode gets 60 pixels from the top of the buttons down: 120 in
    // all for top 60, 250 for top 190.
    setFixedSize(kWidth, height > 0 ? height : top + 60);
}

void TInputDlg::showEvent(QShowEvent *e)
{
    // The mode may have been changed since the constructor ran, so the layout is made again here.
    // It also fixes the size that the centring below depends on.
    layoutFor(g_dlgmodal);
    for (QWidget *w : {static_cast<QWidget *>(msg), static_cast<QWidget *>(msgmult), static_cast<QWidget *>(msglist)})
        if (!w->isHidden())
            w->setFocus();
    QDialog::showEvent(e);
    if (parentWidget())
        move(parentWidget()->window()->geometry().center() - rect().center());
}

static QString or_one(const QString &s) { return s.trimmed().isEmpty() ? QStringLiteral("1") : s.trimmed(); }

void TInputDlg::Btn_okClick()
{
    switch (g_dlgmodal) {
    case 2:
    case 5:
        inputresult = msgmult->toPlainText();
        break;
    case 3:
    case 4: {
        // Enter takes the default button without leaving the field: the numbers are checked
        // here as on leaving it, and a refused one keeps the dialog open.
        for (QLineEdit *e : {Estart, Eend})
            if (!checkNumber(e))
                return;
        const bool loop = g_dlgmodal == 4 || Eloop->isChecked();
        const QString start = Estart->text().trimmed();
        // Five fields joined by commas, with the start number repeated at the end. Start 5, end 1,
        // an empty step and no loop give "noloop,5,1,1,5".
        inputresult = (loop ? QStringLiteral("loop,") : QStringLiteral("noloop,")) + start + QLatin1Char(',') +
                      Eend->text().trimmed() + QLatin1Char(',') + or_one(Estep->text()) + QLatin1Char(',') + start;
        break;
    }
    case 6: {
        // An emptied box counts as 1; its text is tested first because value() returns a number
        // even then.
        const int a = Emin->cleanText().trimmed().isEmpty() ? 1 : Emin->value();
        const int b = Emax->cleanText().trimmed().isEmpty() ? 1 : Emax->value();
        // The order of the two boxes does not matter: 5 and 2 give "2-5", while 3 and 3 give just
        // "3".
        inputresult = a == b ? QString::number(a)
                             : QString::number(qMin(a, b)) + QLatin1Char('-') + QString::number(qMax(a, b));
        break;
    }
    case 7: {
        // The item the user selected.  The list's current row alone is no choice: taking the
        // focus makes the first row current without selecting it.
        const QList<QListWidgetItem *> chosen = msglist->selectedItems();
        // OK with nothing selected leaves an empty answer, the same text as after cancelling.
        inputresult = chosen.isEmpty() ? QString() : chosen.first()->text();
        break;
    }
    default:
        inputresult = msg->text();
        break;
    }
    // accept() must come before close(): closing a QDialog that is still visible calls reject(),
    // which would clear the answer just stored.
    accept();
    close();
}

void TInputDlg::Btn_cancelClick()
{
    reject();
    close();
}

void TInputDlg::reject()
{
    // Cleared before the base class ends the dialog, so a caller waiting for it finds the answer
    // already empty.
    inputresult.clear();
    QDialog::reject();
}

// Returns true if the trimmed text is a whole number that fits 64 bits; empty text fails.
// Otherwise it repairs the field, tells the user and returns false, which makes Btn_okClick stop
// before storing anything.
bool TInputDlg::checkNumber(QLineEdit *e)
{
    bool ok = false;
    e->text().trimmed().toLongLong(&ok);
    if (ok)
        return true;
    // Takes back the last edit, and falls back to 1 if what remains is no number either. This is
    // done before the focus moves and the message appears, so another check set off by them finds
    // a valid number and does not repeat the message.
    e->undo();
    e->text().trimmed().toLongLong(&ok);
    if (!ok)
        e->setText(QStringLiteral("1"));
    e->setFocus();
    msgbox(QStringLiteral("此处必须为数字"), QStringLiteral("提示"), MsgKind::Information);
    return false;
}

bool TInputDlg::eventFilter(QObject *o, QEvent *e)
{
    auto *edit = qobject_cast<QLineEdit *>(o);
    if (edit && (edit == Estart || edit == Eend)) {
        if (e->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(e);
            const QString t = k->text();
            // Editing and dialog keys, keys without text and Ctrl combinations pass, so copying
            // and pasting still work. Pasted text is not filtered here; checkNumber judges it when
            // the field is left or OK is pressed.
            const bool control = k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Return ||
                                 k->key() == Qt::Key_Enter || k->key() == Qt::Key_Escape || t.isEmpty() ||
                                 (k->modifiers() & Qt::ControlModifier);
            if (!control && !(t.size() == 1 && ((t[0] >= QLatin1Char('0') && t[0] <= QLatin1Char('9')) || t[0] == QLatin1Char('.'))))
                return true;
        } else if (e->type() == QEvent::FocusOut) {
            auto *fe = static_cast<QFocusEvent *>(e);
            // Opening the field's context menu also takes the focus but does not mean leaving it,
            // and a field that loses focus while the dialog is hidden must not bring up a message.
            if (fe->reason() != Qt::PopupFocusReason && isVisible())
                checkNumber(edit);
        }
    }
    return QDialog::eventFilter(o, e);
}
