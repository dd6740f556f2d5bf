#include "core/random.h"
#include <QRandomGenerator>
#include <atomic>

namespace {
std::atomic<WhClock *> installed_clock{nullptr};
std::atomic<WhRandom *> installed_random{nullptr};
} // namespace

QDateTime clock_now()
{
    if (WhClock *c = installed_clock.load())
        return c->now();
    return QDateTime::currentDateTime();
}

void clock_set(WhClock *clock) { installed_clock.store(clock); }

quint64 random_draw(quint64 n)
{
    if (n == 0)
        return 0;
    if (WhRandom *r = installed_random.load())
        return r->draw(n) % n;
    // The system generator is seeded from the operating system and safe to share between
    // threads, so it never needs reseeding from the clock.
    return QRandomGenerator::global()->bounded(n);
}

void random_set(WhRandom *source) { installed_random.store(source); }
