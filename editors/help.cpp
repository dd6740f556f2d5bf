/*
 * Shows help texts in a window that sits beside the editor asking for it. The show functions end
 * in showhelpwin, which reuses the open help of the owner's window or has MyCreate place a new
 * one, then fills in title and text. The parent link finds the window for calls with an owner,
 * g_last for calls without one. A closed window lives on until Qt deletes it, so the lookups for
 * reuse skip a window that is closing.
 */
#include "editors/help.h"
#include "core/ui/fonts.h"
#include "engine/work.h"
#include "core/ui/wingeom.h"
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The help window shown last, whichever editor it belongs to.
QPointer<TFrm_help> g_last;

// Looks at direct children only, so the help of an editor nested in this one is not taken for its
// own. Gives null without a top, or when the only help there is closing.
TFrm_help *ownhelp(QWidget *top)
{
    if (top)
        for (TFrm_help *h : top->findChildren<TFrm_help *>(QString(), Qt::FindDirectChildrenOnly))
            if (!h->closing())
                return h;
    return nullptr;
}
} // namespace

TFrm_help::TFrm_help(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("Frm_help"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("帮助"));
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

void TFrm_help::closeEvent(QCloseEvent *e)
{
    // WA_DeleteOnClose deletes later, from the event loop; the mark keeps the window from being
    // found again until then.
    m_closing = true;
    QWidget::closeEvent(e);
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
    QScreen *s = top->screen() ? top->screen() : QGuiApplication::primaryScreen();
    const QRect work = s ? s->availableGeometry() : QRect();
    // The help window has no frame yet; it will get one like its owner's.
    const int frame = o.width() - top->width();
    // right() is the last pixel inside the frame: an editor frame 600 wide at x 100 has right()
    // 699, so the help starts at 700.
    int left = o.right() + 1;
    if (work.isValid()) {
        // Beside the editor where there is room for a help window of at least kNarrow pixels,
        // narrowed to that room; else over the editor at the work area's right edge.
        constexpr int kNarrow = 180;
        // Room on each side, less the help's own borders. With a work area from 0 to 1919, an
        // editor frame ending at 1699 and 16 pixels of borders, right is 204: too little for 260
        // but not below 180, so the help is narrowed to 204 unless the left offers more.
        const int right = work.right() - o.right() - frame, leftroom = o.left() - work.left() - frame;
        if (right < h->width()) {
            if (leftroom >= h->width()) {
                left = o.left() - h->width() - frame;
            } else if (right >= kNarrow && right >= leftroom) {
                h->resize(right, h->height());
            } else if (leftroom >= kNarrow) {
                h->resize(leftroom, h->height());
                left = work.left();
            } else {
                left = work.right() + 1 - h->width() - frame;
            }
        }
    }
    h->move(left, o.top());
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
    // Empty lines stay empty and so still part the paragraphs.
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
    QWidget *top = owner ? owner->window() : nullptr;
    // With an owner only that window's help will do, even if another was shown later; without one
    // the last shown is taken.
    TFrm_help *h = top ? ownhelp(top) : g_last && !g_last->closing() ? g_last.data() : nullptr;
    if (!h)
        h = TFrm_help::MyCreate(owner);
    g_last = h;
    if (!h->isVisible())
        h->show();
    h->Headp->setText(title);
    h->info->setPlainText(text);
    h->raise();
    h->activateWindow();
}

TFrm_help *helpwindow(QWidget *owner)
{
    return owner ? ownhelp(owner->window()) : g_last && !g_last->closing() ? g_last.data() : nullptr;
}

void closehelpwin(QWidget *owner)
{
    if (owner) {
        if (TFrm_help *h = ownhelp(owner->window()))
            h->close();
        return;
    }
    // The Qt::Window flag makes a help window top-level even though it has a parent, so this list
    // holds the help of every editor.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *h = qobject_cast<TFrm_help *>(w))
            h->close();
}
