// For tests of long routines on the window's thread: from its making, a timer of 10 ms notes the
// widest stretch that went by without an event-loop pass.  answering() tells whether the events
// ran all along, that is whether no stretch took a third or more of the whole (a frozen window
// would see its events only after the routine), and report() says what was seen.
#pragma once
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

namespace testsupport {

class EventGaps {
public:
    EventGaps()
    {
        QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
        m_tick.start(10);
        m_clock.start();
    }
    EventGaps(const EventGaps &) = delete;
    EventGaps &operator=(const EventGaps &) = delete;

    // Ends the watch: the stretch since the last pass counts too.
    void stop()
    {
        if (!m_tick.isActive())
            return;
        m_tick.stop();
        m_took = m_clock.elapsed();
        note();
    }
    bool answering()
    {
        stop();
        return m_widest * 3 < m_took;
    }
    QString report() const { return QString("%1 ms without events in %2 ms").arg(m_widest).arg(m_took); }

private:
    void note()
    {
        const qint64 now = m_clock.elapsed();
        m_widest = qMax(m_widest, now - m_last);
        m_last = now;
    }

    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_widest = 0, m_took = 0;
};

} // namespace testsupport
