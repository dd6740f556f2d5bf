#pragma once
#include <functional>

class QAbstractButton;
class QTableWidget;

// Grids whose first column is a 1-based row number and whose other columns hold the row's data.

// Writes the row numbers afresh after rows were removed.
void grid_renumber(QTableWidget *grid);
// Swaps the data cells of two rows; the numbers stay where they are.
void grid_swaprows(QTableWidget *grid, int from, int to);
// The delete, up and down buttons of such a grid: `removed` runs after the current row was deleted,
// `move` is asked to move the current row one place up or down where there is room.
void grid_rowbuttons(QTableWidget *grid, QAbstractButton *del, QAbstractButton *up, QAbstractButton *down,
                     const std::function<void()> &removed, const std::function<void(int from, int to)> &move);
