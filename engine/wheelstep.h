#pragma once
#include <QObject>

class QAbstractItemView;

// The program's mouse wheel: one step per wheel message, whatever its size.  Over the
// article grid a step is an arrow key (the next or previous article); over a scrollable
// control, or a control inside one, it is one line.  The event is then used up.  Over a
// spin or combo box outside any scrollable control it is used up and changes nothing.
// Wheel events over anything else keep their usual handling.
class TWheelStep : public QObject {
    Q_OBJECT
public:
    // grid: the article grid; the filter watches the whole application while it lives.
    TWheelStep(QAbstractItemView *grid, QObject *parent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAbstractItemView *m_grid;
};
