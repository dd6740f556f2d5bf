#include "editors/numbered_grid.h"
#include <QAbstractButton>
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

void grid_rowbuttons(QTableWidget *grid, QAbstractButton *del, QAbstractButton *up, QAbstractButton *down,
                     const std::function<void()> &removed, const std::function<void(int from, int to)> &move)
{
    QObject::connect(del, &QAbstractButton::clicked, grid, [grid, removed] {
        const int row = grid->currentRow();
        if (row < 0)
            return;
        grid->removeRow(row);
        removed();
    });
    QObject::connect(up, &QAbstractButton::clicked, grid, [grid, move] {
        const int row = grid->currentRow();
        if (row > 0)
            move(row, row - 1);
    });
    QObject::connect(down, &QAbstractButton::clicked, grid, [grid, move] {
        const int row = grid->currentRow();
        if (row >= 0 && row < grid->rowCount() - 1)
            move(row, row + 1);
    });
}
