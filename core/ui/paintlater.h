#pragma once
#include <functional>

class QWidget;

// Views that change many times a second while work runs (a transfer's percentage, the log
// views, the article grid) are painted at most once per interval: the change itself is made at
// once, so readers see the new state, and only the painting waits for the interval's end.  The
// user sees every final state within the interval.
constexpr int kPaintInterval = 200; // milliseconds

// Holds the painting of w until the interval ends, then runs settle (for example, scrolling a log
// to its end) and paints w once.  Calls while w is held share that one paint, and the settle of
// the first call is the one that runs.  A widget whose painting is already switched off by its
// owner (a running list collection holds the grid) is left alone and settle runs at once.
void paint_later(QWidget *w, const std::function<void()> &settle = {});
