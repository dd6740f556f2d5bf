// For suites that drive real windows: while it lives, every modal dialog other than the window
// under test that opens is rejected (it would otherwise wait for a click nobody makes), and
// seen() tells whether one opened.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace testsupport {

class ModalRejecter {
public:
    explicit ModalRejecter(const QWidget *window)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, window] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()); d && d != window) {
                m_seen = true;
                d->reject();
            }
        });
        m_timer.start(20);
    }
    ModalRejecter(const ModalRejecter &) = delete;
    ModalRejecter &operator=(const ModalRejecter &) = delete;
    bool seen() const { return m_seen; }

private:
    QTimer m_timer;
    bool m_seen = false;
};

} // namespace testsupport
