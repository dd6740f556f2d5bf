#include "editors/numbered_grid.h"
#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QTableWidget>

void grid_renumber(QTableWidget *grid)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (QTableWidgetItem *it = grid->item(r, 0))
            it->setText(QString::number(r + 1));
}

void grid_swaprows(QTableWidget *grid, int from, int to)
{
    for (int c = 1; c < grid->columnCount(); ++c) {
        QTableWidgetItem *a = grid->takeItem(from, c);
        QTableWidgetItem *b = grid->takeItem(to, c);
        grid->setItem(from, c, b);
        grid->setItem(to, c, a);
    }
}

// Ends the edit of the current cell, if one is open: its text goes into the cell first when
// commit is true.  A tool button takes no focus when clicked, so the cell's editor is still open
// while the button acts on the rows.
static void grid_endedit(QTableWidget *grid, bool commit)
{
    const QModelIndex at = grid->currentIndex();
    QWidget *editor = at.isValid() ? grid->indexWidget(at) : nullptr;
    QAbstractItemDelegate *d = editor ? grid->itemDelegateForIndex(at) : nullptr;
    if (!d)
        return;
    if (commit)
        emit d->commitData(editor);
    emit d->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void grid_rowbuttons(QTableWidget *grid, QAbstractButton *del, QAbstractButton *up, QAbstractButton *down,
                     const std::function<void()> &removed, const std::function<void(int from, int to)> &move)
{
    QObject::connect(del, &QAbstractButton::clicked, grid, [grid, removed] {
        const int row = grid->currentRow();
        if (row < 0)
            return;
        grid_endedit(grid, false); // the row goes, with what was typed into it
        grid->removeRow(row);
        removed();
    });
    // A moved row takes what is being typed into it along.
    QObject::connect(up, &QAbstractButton::clicked, grid, [grid, move] {
        const int row = grid->currentRow();
        if (row <= 0)
            return;
        grid_endedit(grid, true);
        move(row, row - 1);
    });
    QObject::connect(down, &QAbstractButton::clicked, grid, [grid, move] {
        const int row = grid->currentRow();
        if (row < 0 || row >= grid->rowCount() - 1)
            return;
        grid_endedit(grid, true);
        move(row, row + 1);
    });
}
