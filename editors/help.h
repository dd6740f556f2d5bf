#pragma once
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QTextEdit;
class QToolButton;

// The shared help window of the editors: a title and a plain text, docked beside the editor
// that opened it.  One at most; it frees itself when closed.
class TFrm_help : public QWidget {
    Q_OBJECT
public:
    // Made beside owner (its right edge, its top, its height), both pushed left as far as needed
    // to fit the work area.  The window belongs to the application, not to owner.
    static TFrm_help *MyCreate(QWidget *owner);

    QLabel *Headp = nullptr;
    QTextEdit *info = nullptr;

private:
    explicit TFrm_help(QWidget *parent = nullptr);
};

// Shows title and text in the help window, making it beside owner when there is none;
// a window already there keeps its place.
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
// The help window now showing, if any.
TFrm_help *helpwindow();
// Editors close it when they close.
void closehelpwin();
