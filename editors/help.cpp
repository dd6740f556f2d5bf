#include "editors/help.h"
#include "core/ui/fonts.h"
#include "engine/work.h"
#include "core/ui/wingeom.h"
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QPointer<TFrm_help> g_help;
}

TFrm_help::TFrm_help(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Frm_help"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Help"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    QFont f = font();
    f.setFamilies(display_families(datafont));
    f.setPointSize(9);
    setFont(f);
    resize(260, 400);
    // Snaps to the screen edges within 50 pixels when moved.
    install_edgesnap(this, 50);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    Headp = new QLabel(this);
    Headp->setObjectName(QStringLiteral("Headp"));
    Headp->setFixedHeight(25);
    Headp->setIndent(6);
    Headp->setFrameShape(QFrame::StyledPanel);
    QFont hf = Headp->font();
    hf.setBold(true);
    Headp->setFont(hf);
    lay->addWidget(Headp);
    info = new QTextEdit(this);
    info->setObjectName(QStringLiteral("info"));
    info->setReadOnly(true);
    info->setAcceptRichText(false);
    info->setFrameShape(QFrame::NoFrame);
    info->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lay->addWidget(info, 1);
}

TFrm_help *TFrm_help::MyCreate(QWidget *owner)
{
    // Owned by the editor's window: a modal editor blocks every window it does not own, and
    // the help goes when its editor goes.
    auto *h = new TFrm_help(owner ? owner->window() : nullptr);
    if (!owner)
        return h;
    QWidget *top = owner->window();
    const QRect o = top->frameGeometry();
    h->resize(h->width(), top->height());
    h->move(o.right() + 1, o.top());
    QScreen *s = QGuiApplication::screenAt(h->pos());
    if (!s)
        s = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return h;
    const QRect work = s->availableGeometry();
    // The help window has no frame yet; it will get one like its owner's.
    const int framed = h->width() + (o.width() - top->width());
    const int overflow = h->x() + framed - 1 - work.right();
    if (overflow > 0) {
        h->move(h->x() - overflow, h->y());
        top->move(top->x() > overflow ? top->x() - overflow : 0, top->y());
    }
    return h;
}

QToolButton *newhelpbutton(const QString &name, QWidget *parent, std::function<void(const QString &)> show)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("?"));
    QObject::connect(b, &QToolButton::clicked, b, [show = std::move(show), name] { show(name); });
    return b;
}

void showhelptext(const QString &title, const QString &body, QWidget *owner)
{
    QStringList lines = body.split(QLatin1Char('\n'));
    for (QString &l : lines)
        if (!l.isEmpty())
            l = QStringLiteral("\u3000\u3000") + l;
    showhelpwin(title, lines.join(QStringLiteral("\r\n")), owner);
}

void showhelppanel(const QList<HelpPanel> &panels, const QString &which, QWidget *owner)
{
    for (const HelpPanel &p : panels)
        if (p.name == which) {
            showhelptext(p.title, p.body, owner);
            return;
        }
}

void showhelpwin(const QString &title, const QString &text, QWidget *owner)
{
    if (!g_help)
        g_help = TFrm_help::MyCreate(owner);
    if (!g_help->isVisible())
        g_help->show();
    g_help->Headp->setText(title);
    g_help->info->setPlainText(text);
    g_help->raise();
    g_help->activateWindow();
}

TFrm_help *helpwindow() { return g_help; }

void closehelpwin()
{
    if (g_help)
        g_help->close();
}
