#pragma once
// What every fuzz target shares: the input split into the routine's arguments, and a check
// that stops the run (a finding) when a property of the result does not hold.
#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The input's first byte chooses modes and small numbers; the rest is cut at the byte 0x01
// into the arguments (missing ones are empty), so one seed of plain page text is already one
// whole argument.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size)
    {
        const QByteArray all(reinterpret_cast<const char *>(data), qsizetype(size));
        if (!all.isEmpty()) {
            selector_ = uint8_t(all[0]);
            rest_ = all.mid(1);
        }
        parts_ = rest_.split('\x01');
    }
    uint8_t selector() const { return selector_; }
    // Bit n of the selector.
    bool flag(int n) const { return (selector_ >> n) & 1; }
    const QByteArray &rest() const { return rest_; }
    QByteArray bytes(int i) const { return i < parts_.size() ? parts_[i] : QByteArray(); }
    QString text(int i) const { return QString::fromUtf8(bytes(i)); }
    int count() const { return int(parts_.size()); }

private:
    uint8_t selector_ = 0;
    QByteArray rest_;
    QByteArrayList parts_;
};

#define FUZZ_CHECK(cond)                                                                                  \
    do {                                                                                                  \
        if (!(cond)) {                                                                                    \
            std::fprintf(stderr, "FUZZ_CHECK failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);           \
            std::abort();                                                                                 \
        }                                                                                                 \
    } while (0)

#include "core/random.h"

// A source of chance that repeats for the same input, so that a finding replays.
class FuzzRandom : public WhRandom {
public:
    void seed(uint64_t s) { state_ = s * 6364136223846793005ULL + 1442695040888963407ULL; }
    quint64 draw(quint64 n) override
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return n == 0 ? 0 : (state_ >> 11) % n;
    }

private:
    uint64_t state_ = 1;
};

// A clock that stands still, for the same reason.
inline WhFixedClock &fuzz_clock()
{
    static WhFixedClock clock(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9)));
    return clock;
}
