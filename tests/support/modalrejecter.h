// For suites that drive real windows: while it lives, every modal dialog other than the window
// under test that opens is rejected, as a user closing it would (it would otherwise wait for a
// click nobody makes); seen() tells whether one opened and count() how many.
#pragma once
#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace testsupport {

class ModalRejecter {
public:
    explicit ModalRejecter(const QWidget *window = nullptr)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, window] {
            if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()); d && d != window) {
                ++m_count;
                d->reject();
            }
        });
        m_timer.start(20);
    }
    ModalRejecter(const ModalRejecter &) = delete;
    ModalRejecter &operator=(const ModalRejecter &) = delete;
    bool seen() const { return m_count > 0; }
    int count() const { return m_count; }

private:
    QTimer m_timer;
    int m_count = 0;
};

} // namespace testsupport
