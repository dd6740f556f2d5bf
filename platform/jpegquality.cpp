// Estimating the quality setting of a JPEG from the quantisation tables it carries.
#include "platform/imagepack.h"
#include <array>
#include <cstdlib>
#include <vector>

namespace {

using Table = std::array<int, 64>;

// The example tables of the JPEG standard (luminance, chrominance) in row order, which
// the common encoders scale by the quality setting.
constexpr Table luminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr Table chrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Row-order index of the k-th coefficient in zig-zag order, the order of a DQT segment.
constexpr std::array<int, 64> zigzag_order()
{
    std::array<int, 64> order{};
    int k = 0;
    for (int s = 0; s < 15; ++s) {         // anti-diagonals row + column = s
        const int lo = s < 8 ? 0 : s - 7;
        const int hi = s < 8 ? s : 7;
        for (int i = lo; i <= hi; ++i) {
            const int row = (s % 2) ? i : s - i;   // odd diagonals run downwards
            order[k++] = row * 8 + (s - row);
        }
    }
    return order;
}
constexpr std::array<int, 64> zigzag = zigzag_order();

struct Dqt {
    int id;
    bool wide;    // 16-bit entries
    Table values; // row order
};

// The quantisation tables of the segments before the first scan.
std::vector<Dqt> read_tables(const QByteArray &d)
{
    std::vector<Dqt> tables;
    const auto byte = [&d](qsizetype i) { return int(uchar(d.at(i))); };
    qsizetype p = 2;
    while (p + 4 <= d.size()) {
        if (byte(p) != 0xFF)
            break;
        const int marker = byte(p + 1);
        if (marker == 0xFF) { // fill byte
            ++p;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) { // no length
            p += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) // start of scan, end of image
            break;
        const qsizetype len = byte(p + 2) * 256 + byte(p + 3);
        if (len < 2 || p + 2 + len > d.size())
            break;
        if (marker == 0xDB) {
            qsizetype q = p + 4;
            const qsizetype end = p + 2 + len;
            while (q < end) {
                Dqt t{byte(q) & 0x0F, (byte(q) >> 4) != 0, {}};
                const int step = t.wide ? 2 : 1;
                if (q + 1 + 64 * step > end)
                    break;
                for (int k = 0; k < 64; ++k) {
                    const qsizetype at = q + 1 + k * step;
                    t.values[zigzag[k]] = t.wide ? byte(at) * 256 + byte(at + 1) : byte(at);
                }
                tables.push_back(t);
                q += 1 + 64 * step;
            }
        }
        p += 2 + len;
    }
    return tables;
}

int scaled(int base, int quality, bool wide)
{
    const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
    const int v = (base * scale + 50) / 100;
    return qBound(1, v, wide ? 32767 : 255);
}

} // namespace

int jpeg_quality(const QByteArray &data)
{
    if (!data.startsWith("\xFF\xD8"))
        return 0;
    const std::vector<Dqt> tables = read_tables(data);
    if (tables.empty())
        return 0;
    int best = 0;
    long long bestError = -1;
    for (int q = 1; q <= 100; ++q) {
        long long error = 0;
        for (const Dqt &t : tables) {
            const Table &base = t.id == 0 ? luminance : chrominance;
            for (int i = 0; i < 64; ++i)
                error += std::abs(t.values[i] - scaled(base[i], q, t.wide));
        }
        if (bestError < 0 || error < bestError) {
            bestError = error;
            best = q;
        }
    }
    return best;
}
