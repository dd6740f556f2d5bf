#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

class QTableWidget;
class QToolButton;
class QPushButton;
class ParaValueDelegate;

// One extra form field of a publishing rule: its name and its value template.
using ParaRow = QPair<QString, QString>;

// The parameter names of a publishing rule that the grid's rows are checked against.
struct ParaNames {
    QString title, content, user, password, sourceurl, files;
};

// The columns paralist and paralistvalue of the rows: names trimmed, values untrimmed,
// each line followed by CR LF.  False when a row is refused: row is its 1-based number,
// message the text for the user, onvalue whether the value (not the name) is at fault.
bool para_build(const QList<ParaRow> &rows, const ParaNames &names, QString &paralist, QString &paralistvalue,
                int *row = nullptr, QString *message = nullptr, bool *onvalue = nullptr);
// A parameter name may hold none of % < > = / \ ' and the comma.
bool para_nameok(const QString &name);

// The grid of the "发布项" page with its buttons.
class TPostParaGrid : public QWidget {
    Q_OBJECT
public:
    explicit TPostParaGrid(QWidget *parent = nullptr);
    ~TPostParaGrid() override;

    QTableWidget *G_para = nullptr;
    QToolButton *Btn_down = nullptr;
    QToolButton *Btn_up = nullptr;
    QToolButton *Btn_add = nullptr;
    QToolButton *Btn_del = nullptr;
    QPushButton *Btn_import = nullptr;
    QPushButton *Btn_export = nullptr;
    QPushButton *Btn_save = nullptr;

    // Shows the rows of a stored paralistvalue.
    void fill(const QString &paralistvalue);
    QList<ParaRow> rows() const;
    void appendrows(const QList<ParaRow> &rows);
    // Checks the rows and builds the two columns; a refused row shows its message, takes the
    // focus and gives false.  The save button is disabled in either case.
    bool save(const ParaNames &names, QString &paralist, QString &paralistvalue);
    // Opens the field editor on the value of the row.
    void editvalue(int row);
    // The "..." button on the value cell of a row (null for a row that is not there); the
    // buttons are placed once the events queued by a change of the grid have run.
    QToolButton *valuebutton(int row) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A row or cell changed: the grid is to be saved and the rule may have changed.
    void edited();
    // The grid asks its window to save it now (the save button).
    void saverequested();
    // The window shows the export text and brings back imported rows.
    void exportrequested(const QString &text);
    void importrequested();

private:
    bool m_filling = false;
    bool m_placing = false;
    int m_buttonwidth = 22;
    ParaValueDelegate *m_value = nullptr;
    QList<QToolButton *> m_more;
    void placelater();
    void placebuttons();
    void addrow(const QString &name, const QString &value);
    void renumber();
    void moverow(int from, int to);
    void touched();
    void cellchanged(int row, int column);
};
