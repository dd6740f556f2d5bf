#pragma once
#include "engine/articlelistmodel.h"
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QRadioButton;
class QTableView;
class QToolButton;
class TCjComboBox;

// What the two article lists share: 100 rows a page by id, newest first, the condition
// of the current filter, the mark and delete commands and the batch clearing.
class TArticleListForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPageSize = 100;

    // published: the list of published articles, else of the unpublished ones.
    TArticleListForm(bool published, QWidget *parent);

    TArticleListModel *model() const { return m_model; }
    int page() const { return m_page; }
    const TListCondition &condition() const { return m_where; }

    // Paging over the current condition.
    void firstpage();
    void refresh();
    void nextpage();
    void prevpage();
    void lastpage();

    // Sets the flags of the selected rows (the current row when none is selected);
    // reread: read the page again afterwards (the rows leave this list).
    void markrows(const QVariantMap &flags, bool reread);
    // Deletes the selected rows (the current row when none is selected), without asking.
    void deleterows();
    // Deletes every row of this list in batches until none is left or a stop is requested.
    void clearrows();
    void selallClick(bool checked);

    QTableView *D_list = nullptr;
    TCjComboBox *planlist = nullptr;
    QCheckBox *selall = nullptr;
    QToolButton *btndelete = nullptr;
    QToolButton *btnclear = nullptr;
    QToolButton *btnfirst = nullptr;
    QToolButton *btnprior = nullptr;
    QToolButton *btnnext = nullptr;
    QToolButton *btnlast = nullptr;
    QToolButton *btnrefresh = nullptr;

    void done(int r) override;

protected:
    void showEvent(QShowEvent *e) override;
    // The condition that every filter of this list starts with.
    TListCondition basecondition() const;
    // Opens the first page of a new condition (page 1).
    bool applycondition(const TListCondition &w, int limit = kPageSize, QString *error = nullptr);
    QToolButton *toolbutton(const QString &caption, const QString &hint, const QString &name);
    void buildgrid(const QVector<TArticleListModel::Column> &columns);
    void fillplans();
    // Writes pending edits: an open cell editor of the grid, then those of the window.
    void postedits();
    // Writes pending edits of the window's own controls (the title and link edits).
    virtual void postrow() {}
    void deleteClick();
    void clearClick();

    QWidget *m_toolbar = nullptr;
    QWidget *m_filterbar = nullptr;
    QWidget *m_bottom = nullptr;

private:
    QList<int> targetrows() const;
    void endmarking();

    bool m_published;
    TArticleListModel *m_model = nullptr;
    TListCondition m_where;
    int m_page = 1;
    bool m_activated = false;
    bool m_closing = false;
};

// The articles not yet published.
class TFrm_list : public TArticleListForm {
    Q_OBJECT
public:
    explicit TFrm_list(QWidget *parent = nullptr);

    // Builds the condition from the plan, state, error type and sensitive filters and
    // shows its first page.
    void filterchange();

    QRadioButton *rball = nullptr;
    QRadioButton *rbwait = nullptr;
    QRadioButton *rbdone = nullptr;
    TCjComboBox *errlist = nullptr;
    QCheckBox *chkmg = nullptr;
    QLineEdit *title = nullptr;
    QLineEdit *link = nullptr;
    QToolButton *btnaction = nullptr;
    QToolButton *btnpost = nullptr;
    QToolButton *btnrepost = nullptr;

protected:
    void postrow() override;

private:
    void showcurrent();
    int m_editrow = -1;
};

// The published articles.
class TFrm_clist : public TArticleListForm {
    Q_OBJECT
public:
    explicit TFrm_clist(QWidget *parent = nullptr);

    // The plan filter alone ("全部": none).
    void planchange();
    // "浏览": the plan filter and the days from dtstart to dtend, both included.
    void browseClick();
    // "查找": every published row whose title holds the keyword (other filters dropped).
    void findClick();
    void vacuumClick();

    QDateEdit *dtstart = nullptr;
    QDateEdit *dtend = nullptr;
    QLineEdit *Ekey = nullptr;
    QToolButton *btnrepost = nullptr;
    QToolButton *btnvacuum = nullptr;

private:
    TListCondition plancondition() const;
};

extern TFrm_list *Frm_list;
extern TFrm_clist *Frm_clist;

// Registers the openers of the two lists with the main window ("N71", "N72").
void articlelists_register();
