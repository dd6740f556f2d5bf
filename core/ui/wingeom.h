#pragma once
#include <QPoint>
#include <QRect>

class QWidget;

// Window placement shared by the tool windows.

// Where a window whose frame is `frame` belongs when it has been moved near the edges of
// `area` (the screen's work area): an edge less than `buffer` pixels from the matching edge
// of the area is pulled onto it (the left edge before the right, the top before the bottom).
// A frame farther from every edge keeps its place.
QPoint snap_to_edges(const QRect &frame, const QRect &area, int buffer = 50);

// Makes the window snap to the edges of its screen's work area within `buffer` pixels
// whenever the user moves it (moves made by the program are left alone).
void install_edgesnap(QWidget *window, int buffer = 50);
