/*
 * Shows the program's name, version and icon in a modal box of fixed size. about_register hands
 * QX2Click to the main window under the key QX2; each click makes the box if none exists and runs
 * it, and its destructor resets AboutBox for the next click.
 */
#include "engine/about.h"
#include "core/ui/fonts.h"
#include "engine/work.h"
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TAboutBox *AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("关于 Wordharvest"));
    QFont f = font();
    f.setFamilies(display_families(datafont));
    f.setPointSize(9);
    setFont(f);

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    // Keeps the icon's column in place even when the icon is missing or smaller than 48 pixels.
    ProgramIcon->setFixedSize(48, 48);
    ProductName = new QLabel(kAppTitle, this);
    ProductName->setObjectName(QStringLiteral("ProductName"));
    // Starts from the label's inherited font, so the dialog's font has to be set before this.
    QFont big = ProductName->font();
    big.setPointSize(12);
    big.setBold(true);
    ProductName->setFont(big);
    Version = new QLabel(kProductVersion, this);
    Version->setObjectName(QStringLiteral("Version"));
    OKButton = new QPushButton(QStringLiteral("确定"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, 20, 20, 14);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    grid->addWidget(ProgramIcon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(ProductName, 0, 1);
    grid->addWidget(Version, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addStretch();
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setRowMinimumHeight(2, 48);
    grid->activate();
    // The width follows the longest text but is at least 300: a hint of 260 gives 300, one of 340
    // stays. The move below needs this final size.
    setFixedSize(qMax(300, sizeHint().width()), sizeHint().height());
    if (QScreen *s = QApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

TAboutBox::~TAboutBox()
{
    if (AboutBox == this)
        AboutBox = nullptr;
}

void QX2Click()
{
    if (!AboutBox)
        AboutBox = new TAboutBox(nullptr);
    AboutBox->exec();   // frees the box as it closes
}

void about_register()
{
    // Only the function is passed on; no box is made until it is called.
    TFrm_work::register_window(QStringLiteral("QX2"), QX2Click, TFrm_work::Guard::None);
}
