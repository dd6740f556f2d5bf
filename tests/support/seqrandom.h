#pragma once
#include "core/random.h"
#include <QList>
#include <utility>

namespace testsupport {

// A random source that hands out the given values in turn (modulo the range asked for), so
// tests of random forms can name the outcome they expect.
class SeqRandom : public WhRandom {
public:
    explicit SeqRandom(QList<quint64> v) : values(std::move(v)) {}
    quint64 draw(quint64 n) override { return values.isEmpty() ? 0 : values[next++ % values.size()] % n; }
    QList<quint64> values;
    qsizetype next = 0;
};

} // namespace testsupport
