#pragma once
#include <QComboBox>
#include <QCursor>
#include <QFont>
#include <QStringList>
#include <QWidget>

// The program's hint window: the hint text drawn in the hint font, "&" shown as itself,
// no wrapping (only line breaks in the text start new lines).
class TQxHintWindow : public QWidget {
    Q_OBJECT
public:
    explicit TQxHintWindow(QWidget *parent = nullptr);
    // The size the hint needs: measured without wrapping, plus 6 pixels wide and 2 high.
    static QRect CalcHintRect(int MaxWidth, const QString &hint, const QFont &font);
    void activateHint(const QPoint &pos, const QString &hint);
    QString hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_hint;
    QString m_shown; // the part of the hint that fits the screen
};

// The hint timings: a hint shows at once (pause 0), after 500 ms when the pointer moves on
// from a control whose hint was showing to another one (short pause), and hides after 4000 ms.
constexpr int kHintPause = 0;
constexpr int kHintShortPause = 500;
constexpr int kHintHidePause = 4000;

// Makes TQxHintWindow the application's hint window with the timings above.
void install_hintwindow();
void set_hintfont(const QFont &font);
QFont hintfont();
// The hint window in use (for tests), null before the first hint.
TQxHintWindow *current_hintwindow();

// The program's own screen cursors by number (the drag cursor kDragCopyCursor); the arrow for
// any other number.
constexpr int kDragCopyCursor = -23;
QCursor screen_cursor(int number);

// A combo box and a check list that carry a second list, Values, parallel to their
// items: line i is the value of item i.  The controls do not enforce it.
class TCjComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TCjComboBox(QWidget *parent = nullptr) : QComboBox(parent) {}
    const QStringList &Values() const { return Fvalues; }
    // Copies the lines.
    void SetValues(const QStringList &list) { Fvalues = list; }
    // The value of the current item (empty when there is none).
    QString currentValue() const { return Fvalues.value(currentIndex()); }

private:
    QStringList Fvalues;
};
