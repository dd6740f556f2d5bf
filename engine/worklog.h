#pragma once
#include "core/logsink.h"
#include <QApplication>
#include <QHash>
#include <QObject>

class QPlainTextEdit;
class QWidget;

// The five log views of the main window and the sink through which every subsystem
// writes into them.  Each view keeps its line cap; lines are coloured.
class TWorkLog : public QObject, public LogSink {
    Q_OBJECT
public:
    explicit TWorkLog(QWidget *owner);
    ~TWorkLog() override;

    QPlainTextEdit *Info = nullptr;
    QPlainTextEdit *codeview = nullptr;
    QPlainTextEdit *codeview_fx = nullptr;
    QPlainTextEdit *codeview_post = nullptr;
    QPlainTextEdit *codeview_result = nullptr;

    QPlainTextEdit *view(LogView v) const;
    static int cap(LogView v);

    void append(LogView view, const QString &text, TColor colour) override;
    void blankline(LogView view) override;
    void clearviews() override;

    // "清除记录": empties the first view that has the keyboard focus.
    void viewclearExecute();

private:
    QPlainTextEdit *makeView(QWidget *owner, const QString &name, bool wrap, bool editable);
};

// Appends one coloured line to any plain-text view, keeping at most cap lines (blank
// lines left at the top after trimming go too).  NUL characters are not shown.
void log_appendline(QPlainTextEdit *view, const QString &text, TColor colour, int cap);
// A view that is not one of the five (a test log window) gets the cap of 3000 lines.
void addlog(QPlainTextEdit *view, const QString &text, TColor colour);

// The application's exception handler: one red line "错误：(" + class + ")" + message in Info.
void TryExcepts(const QString &classname, const QString &message);

// The application: an exception that escapes an event handler ends in TryExcepts and
// the program goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
