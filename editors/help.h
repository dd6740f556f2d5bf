#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QTextEdit;
class QToolButton;

// The help window of an editor: a title and a plain text, beside the editor that opened it.
// Each editor window has its own (a nested editor shown modally would block its caller's),
// reused by every help button of that editor; it frees itself when closed.
class TFrm_help : public QWidget {
    Q_OBJECT
public:
    // Made beside owner's window (its top, its height): on its right where the work area has
    // room, else on its left, else at the work area's right edge over it.  The editor itself
    // never moves: its controls stay under the pointer.  The window belongs to owner's window.
    static TFrm_help *MyCreate(QWidget *owner);

    QLabel *Headp = nullptr;
    QTextEdit *info = nullptr;

    // Closed and waiting to be freed: not to be shown again.
    bool closing() const { return m_closing; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    explicit TFrm_help(QWidget *parent = nullptr);
    bool m_closing = false;
};

// Shows title and text in the help window of owner's window, making it beside that window
// when it has none; a window already there keeps its place.
void showhelpwin(const QString &title, const QString &text, QWidget *owner);
// Shows a help text written as paragraphs separated by '\n': each paragraph that is not empty
// opens with two ideographic spaces, and the lines are stored with CR LF as the window shows them.
void showhelptext(const QString &title, const QString &body, QWidget *owner);
// A help panel: the button it belongs to, its title and its body (as for showhelptext).
struct HelpPanel {
    QString name;
    QString title;
    QString body;
};
// Shows the panel named which from the table; nothing happens for a name not in it.
void showhelppanel(const QList<HelpPanel> &panels, const QString &which, QWidget *owner);
// The small "?" button named name that sits beside a field; a click hands name to show.
QToolButton *newhelpbutton(const QString &name, QWidget *parent, std::function<void(const QString &)> show);
// The help window of owner's window, if any; without owner the one shown last.
TFrm_help *helpwindow(QWidget *owner = nullptr);
// Editors close their own when they close; without owner every help window closes.
void closehelpwin(QWidget *owner = nullptr);
