#pragma once
#include "core/logsink.h"
#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;
class QPlainTextEdit;

// The test log window: the step tests of the collection rule editor write their results into
// it as coloured lines.  It stays on top, is made by the first line of a test and frees itself
// when closed; closing it stops the running test.
class TFrm_info : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_info(QWidget *owner);
    ~TFrm_info() override;

    QLabel *header = nullptr;
    // A plain-text view: it lays out only the lines in sight, so a page of millions of lines
    // shows at once and the window keeps answering.  Each line keeps its colour.
    QPlainTextEdit *minfo = nullptr;
    QPushButton *btn_do = nullptr; // 确定

protected:
    void closeEvent(QCloseEvent *event) override;
    void done(int r) override;
};

// The one log window (null when none is open).
extern TFrm_info *Frm_info;
// The owner of a log window made by addtestinfo (the collection rule editor).
extern QPointer<QWidget> testinfo_owner;

// Appends one line in the colour (blue first) while a test runs; makes and shows the window
// when needed.  Nothing without a running test.
void addtestinfo(const QString &text, TColor colour);
// The hourglass over the log view, or the default cursor.
void TestCusor(bool hourglass);
// Closes the log window when one is open (which stops a running test).
void testinfo_close();
