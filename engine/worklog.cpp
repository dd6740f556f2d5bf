#include "engine/worklog.h"
#include "core/text.h"
#include "core/ui/paintlater.h"
#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QPlainTextEdit>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <exception>
#include <typeinfo>
#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

TWorkLog::TWorkLog(QWidget *owner) : QObject(owner)
{
    Info = makeView(owner, QStringLiteral("Info"), true, false);
    codeview = makeView(owner, QStringLiteral("codeview"), false, true);
    codeview_fx = makeView(owner, QStringLiteral("codeview_fx"), false, false);
    codeview_post = makeView(owner, QStringLiteral("codeview_post"), false, false);
    codeview_result = makeView(owner, QStringLiteral("codeview_result"), false, false);
    set_logsink(this);
}

TWorkLog::~TWorkLog()
{
    if (logsink() == this)
        set_logsink(nullptr);
}

QPlainTextEdit *TWorkLog::makeView(QWidget *owner, const QString &name, bool wrap, bool editable)
{
    auto *v = new QPlainTextEdit(owner);
    v->setObjectName(name);
    v->setFrameShape(QFrame::NoFrame);
    v->setReadOnly(!editable);
    v->setUndoRedoEnabled(false);
    v->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    // A wrapping view breaks a line at the view's edge wherever it falls.  Looking for a word's
    // end first searches from the start of each screen line to the end of a run without a break
    // chance: a run of a few hundred thousand characters (a web address, an encoded picture, a
    // hostile title) kept the window busy for minutes.  The text itself stays as it was, so what
    // is copied from the view is what was logged.
    if (wrap)
        v->setWordWrapMode(QTextOption::WrapAnywhere);
    v->setHorizontalScrollBarPolicy(wrap ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    v->setAttribute(Qt::WA_InputMethodEnabled, false);
    v->setTextInteractionFlags(v->textInteractionFlags() | Qt::TextSelectableByKeyboard);
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    v->setFont(f);
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(v, &QWidget::customContextMenuRequested, this, [this, v](const QPoint &pos) {
        QMenu menu(v);
        menu.addAction(QStringLiteral("清除记录"), this, &TWorkLog::viewclearExecute);
        menu.exec(v->mapToGlobal(pos));
    });
    return v;
}

QPlainTextEdit *TWorkLog::view(LogView v) const
{
    switch (v) {
    case LogView::Info: return Info;
    case LogView::codeview: return codeview;
    case LogView::codeview_fx: return codeview_fx;
    case LogView::codeview_post: return codeview_post;
    case LogView::codeview_result: return codeview_result;
    }
    return nullptr;
}

int TWorkLog::cap(LogView v)
{
    switch (v) {
    case LogView::Info:
    case LogView::codeview_post:
        return 1000;
    case LogView::codeview_result:
        return 1200;
    default:
        return 3000;
    }
}

// The cursors are placed by position, inside an edit block: a cursor that moves (to the start, to
// the end) or works out where its new position is drawn lays out the line it stands in.
static int end_position(const QTextDocument *doc) { return doc->characterCount() - 1; }

static void remove_first_blocks(QTextDocument *doc, int n)
{
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setPosition(n >= doc->blockCount() ? end_position(doc) : doc->findBlockByNumber(n).position(),
                  QTextCursor::KeepAnchor);
    c.removeSelectedText();
    c.endEditBlock();
}

// The caret and the view go to the end of the text.
static void to_end(QPlainTextEdit *view)
{
    view->moveCursor(QTextCursor::End);
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
}

namespace {
// A hidden view goes to its end when it is next shown.  Placing the caret makes the view work out
// where the caret is drawn, which lays out every line from the view's top to its end; in a hidden
// view that work would be done again for every burst and never seen.
class EndOnShow : public QObject {
public:
    explicit EndOnShow(QPlainTextEdit *view) : QObject(view)
    {
        setObjectName(name());
        view->installEventFilter(this);
    }
    static QString name() { return QStringLiteral("wh_endonshow"); }
    static bool waits(const QPlainTextEdit *view)
    {
        return view->findChild<QObject *>(name(), Qt::FindDirectChildrenOnly) != nullptr;
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        // A page shown for the first time gets its size after it is shown: the view goes to its
        // end when shown, again at each new size, and once more when the showing has settled.
        auto *view = static_cast<QPlainTextEdit *>(watched);
        if (e->type() == QEvent::Show && !m_shown) {
            m_shown = true;
            to_end(view);
            QTimer::singleShot(0, this, [this, view] {
                view->removeEventFilter(this);
                setObjectName(QString());
                to_end(view);
                deleteLater();
            });
        } else if (e->type() == QEvent::Resize && m_shown) {
            to_end(view);
        }
        return false;
    }

private:
    bool m_shown = false;
};
} // namespace

// The view sets its scroll range from the length of its document.
static void sync_scrollrange(QPlainTextEdit *view)
{
    QAbstractTextDocumentLayout *layout = view->document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

void log_appendline(QPlainTextEdit *view, const QString &text, TColor colour, int cap)
{
    if (!view)
        return;
    QString t = to_lf(stripnul(text));
    // The text document breaks lines at these too; as line feeds they count against the cap
    // (a page of them would otherwise be laid out whole, or as one line of a million lines).
    for (char16_t brk : {u'\u2028', u'\u2029', u'\uFDD0', u'\uFDD1'})
        t.replace(QChar(brk), QLatin1Char('\n'));
    QTextDocument *doc = view->document();
    // A text of at least cap lines leaves only its own last cap lines in the view, so only those
    // are added (a list page's source would otherwise be laid out whole, then cut).
    if (t.count(QLatin1Char('\n')) + 1 >= cap) {
        qsizetype at = t.size();
        int seen = 0;
        while (at > 0 && seen < cap)
            if (t.at(--at) == QLatin1Char('\n'))
                ++seen;
        if (seen == cap)
            t.remove(0, at + 1);
        view->clear();
    }
    {
        // The view asks its layout where each changed line is drawn, so that it can repaint just
        // that line; that lays out and shapes every new line at once, in a view that may be hidden
        // and of lines that may have scrolled away before the next paint.  The view is painted
        // whole at the end of the burst instead (below), and only what it shows is laid out then.
        const QSignalBlocker quiet(doc->documentLayout());
        // The new line is one change of the document.
        QTextCursor c(doc);
        c.beginEditBlock();
        c.setPosition(end_position(doc));
        QTextCharFormat fmt;
        fmt.setForeground(wincolor(colour));
        if (!doc->isEmpty())
            c.insertBlock(QTextBlockFormat(), fmt);
        c.insertText(t, fmt);
        c.endEditBlock();
        // Keep the view at its cap; a blank line left at the top goes too.
        if (doc->blockCount() > cap)
            remove_first_blocks(doc, doc->blockCount() - cap);
        while (!doc->isEmpty() && doc->firstBlock().text().trimmed().isEmpty())
            remove_first_blocks(doc, 1);
    }
    // The scroll range of a shown view follows the new length at once (for that it lays out the
    // lines it shows at its end).  A hidden view's range follows once for the whole burst, below:
    // each change of a range makes the view lay its scroll bars out again.
    if (view->isVisible())
        sync_scrollrange(view);
    // Work adds lines in bursts: the caret and the view go to the end, and the view is painted,
    // once for the whole burst.
    paint_later(view, [view] {
        sync_scrollrange(view);
        if (view->isVisible())
            to_end(view);
        else if (!EndOnShow::waits(view))
            new EndOnShow(view);
    });
}

void addlog(QPlainTextEdit *view, const QString &text, TColor colour) { log_appendline(view, text, colour, 3000); }

void TWorkLog::append(LogView v, const QString &text, TColor colour) { log_appendline(view(v), text, colour, cap(v)); }

void TWorkLog::blankline(LogView v)
{
    if (QPlainTextEdit *e = view(v))
        e->appendPlainText(QString());
}

void TWorkLog::clearviews()
{
    for (QPlainTextEdit *v : {codeview, codeview_fx, codeview_post})
        v->clear();
}

void TWorkLog::viewclearExecute()
{
    for (QPlainTextEdit *v : {Info, codeview, codeview_fx, codeview_post, codeview_result}) {
        if (v->hasFocus()) {
            v->clear();
            return;
        }
    }
}

void TryExcepts(const QString &classname, const QString &message)
{
    addlog(LogView::Info, QStringLiteral("错误：(") + classname + QLatin1Char(')') + message, logcolor::red);
}

static QString class_name(const std::type_info &ti)
{
#if defined(__GNUG__)
    int status = 0;
    char *d = abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status);
    if (d) {
        const QString s = QString::fromLatin1(d);
        std::free(d);
        return s;
    }
#endif
    return QString::fromLatin1(ti.name());
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        TryExcepts(class_name(typeid(e)), QString::fromUtf8(e.what()));
    } catch (...) {
        TryExcepts(QStringLiteral("Exception"), QString());
    }
    return false;
}
