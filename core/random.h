#pragma once
#include <QDateTime>
#include <QtGlobal>

// The clock and the source of chance that time tags, counters and random picks read.
// Both can be replaced (tests fix them); the replacement is process-wide and should be
// set while no other thread draws.

class WhClock {
public:
    virtual ~WhClock() = default;
    virtual QDateTime now() const = 0; // local date and time
};

class WhRandom {
public:
    virtual ~WhRandom() = default;
    // A value 0 .. n-1; n is at least 1.
    virtual quint64 draw(quint64 n) = 0;
};

// The current local date and time of the installed clock.
QDateTime clock_now();
// Installs a clock (not owned); nullptr restores the system clock.
void clock_set(WhClock *clock);

// A value 0 .. n-1 of the installed source; 0 when n is 0.
quint64 random_draw(quint64 n);
// Installs a source (not owned); nullptr restores the system source.
void random_set(WhRandom *source);

// A clock that stands still at a given moment, for tests and previews.
class WhFixedClock : public WhClock {
public:
    explicit WhFixedClock(const QDateTime &when) : when_(when) {}
    QDateTime now() const override { return when_; }
    void set(const QDateTime &when) { when_ = when; }

private:
    QDateTime when_;
};
