// GIF output through giflib: one frame, at most 256 colours, transparency kept.
#include "platform/imagepack.h"
#include <QHash>
#include <gif_lib.h>
#include <memory>
#include <vector>

namespace {

// giflib calls this for each piece of output; UserData is the pointer handed to EGifOpen, here the
// byte array being filled. Returning fewer than count would count as a write error.
int put_bytes(GifFileType *gif, const GifByteType *bytes, int count)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), count);
    return count;
}

struct GifCloser {
    void operator()(GifFileType *gif) const
    {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
struct MapFreer {
    void operator()(ColorMapObject *map) const { GifFreeMapObject(map); }
};

constexpr int alpha_threshold = 128;

// Indices for every pixel and the opaque colours they point to; the transparent pixels get
// the index just after the colours.
bool make_palette(const QImage &img, std::vector<GifByteType> &indices,
                  std::vector<GifColorType> &colours, bool &transparent)
{
    const int w = img.width(), h = img.height();
    // Every index starts at 0; the transparent pixels keep that until the last loop, because their
    // index is known only once the number of colours is.
    indices.assign(size_t(w) * size_t(h), 0);
    transparent = false;
    std::vector<size_t> opaque; // pixel numbers of the opaque pixels
    opaque.reserve(indices.size());
    QHash<QRgb, int> exact;
    bool tooMany = false;
    for (int y = 0; y < h; ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(line[x]) < alpha_threshold) {
                transparent = true;
                continue;
            }
            opaque.push_back(size_t(y) * size_t(w) + size_t(x));
            if (!tooMany) {
                // Forcing alpha to 255 makes pixels that differ only in alpha share one entry:
                // 0x80102030 and 0xFF102030 both become 0xFF102030.
                const QRgb c = line[x] | 0xFF000000u;
                if (!exact.contains(c)) {
                    // The 257th distinct colour ends the counting, but the loop goes on, since
                    // opaque and transparent must still cover the whole image.
                    if (exact.size() >= 256)
                        tooMany = true;
                    else
                        exact.insert(c, int(exact.size()));
                }
            }
        }
    }
    // One of the 256 places is kept for the transparent colour, so 256 exact colours fit an opaque
    // image but go to the median cut when any pixel is transparent.
    const int room = transparent ? 255 : 256;
    // Pixel number y * w + x can index the flat buffer because the rows of a 32-bit image
    // allocated by Qt follow each other without padding.
    const QRgb *pixels = reinterpret_cast<const QRgb *>(img.constBits());
    if (!tooMany && exact.size() <= room) {
        colours.assign(size_t(exact.size()), GifColorType{0, 0, 0});
        for (auto it = exact.cbegin(); it != exact.cend(); ++it)
            colours[size_t(it.value())] = {GifByteType(qRed(it.key())), GifByteType(qGreen(it.key())),
                                           GifByteType(qBlue(it.key()))};
        for (size_t n : opaque)
            indices[n] = GifByteType(exact.value(pixels[n] | 0xFF000000u));
    } else {
        // Median cut over the opaque pixels, handed over as one long row.
        const size_t count = opaque.size();
        std::vector<GifByteType> r(count), g(count), b(count), out(count);
        for (size_t i = 0; i < count; ++i) {
            const QRgb c = pixels[opaque[i]];
            r[i] = GifByteType(qRed(c));
            g[i] = GifByteType(qGreen(c));
            b[i] = GifByteType(qBlue(c));
        }
        // size goes in as the most colours allowed and comes back as the number made, so the table
        // is cut to it afterwards.
        int size = room;
        colours.assign(256, GifColorType{0, 0, 0});
        if (GifQuantizeBuffer(unsigned(count), 1, &size, r.data(), g.data(), b.data(), out.data(),
                              colours.data()) != GIF_OK)
            return false;
        colours.resize(size_t(qBound(1, size, room)));
        for (size_t i = 0; i < count; ++i)
            indices[opaque[i]] = out[i];
    }
    // A wholly transparent image has no opaque colour; a black entry stands in at index 0 and the
    // transparent one follows at 1.
    if (colours.empty())
        colours.push_back({0, 0, 0});
    if (transparent) {
        const GifByteType clear = GifByteType(colours.size());
        colours.push_back({0, 0, 0});
        for (int y = 0; y < h; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                if (qAlpha(line[x]) < alpha_threshold)
                    indices[size_t(y) * size_t(w) + size_t(x)] = clear;
        }
    }
    return true;
}

} // namespace

bool gif_encode(const QImage &image, QByteArray &data)
{
    data.clear();
    // GIF stores width and height in 16 bits each.
    if (image.isNull() || image.width() > 65535 || image.height() > 65535)
        return false;
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    std::vector<GifByteType> indices;
    std::vector<GifColorType> colours;
    bool transparent = false;
    if (!make_palette(img, indices, colours, transparent))
        return false;
    // This must be read before the table is padded, while the transparent entry is still the last.
    // With 5 opaque colours the table has 6 entries, the index is 5, and the padding then brings
    // the table to 8.
    const int transparentIndex = transparent ? int(colours.size()) - 1 : NO_TRANSPARENT_COLOR;
    // The colour map's size must be a power of two.
    const int bits = qMax(1, GifBitSize(int(colours.size())));
    colours.resize(size_t(1) << bits, GifColorType{0, 0, 0});
    std::unique_ptr<ColorMapObject, MapFreer> map(GifMakeMapObject(int(colours.size()), colours.data()));
    if (!map)
        return false;

    // out is declared before gif so that it outlives it: on an early return the closer still
    // writes the end of the file into it.
    QByteArray out;
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, put_bytes, &error));
    if (!gif)
        return false;
    // The version goes out with the screen descriptor, so it is set first. The graphics control
    // extension used for transparency exists only in GIF89a.
    EGifSetGifVersion(gif.get(), transparent);
    const int w = img.width(), h = img.height();
    if (EGifPutScreenDesc(gif.get(), w, h, 8, 0, map.get()) != GIF_OK)
        return false;
    // The extension applies to the image that follows it, so it has to be written before the image
    // descriptor.
    if (transparent) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
        gcb.TransparentColor = transparentIndex;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, int(len), ext) != GIF_OK)
            return false;
    }
    // No local colour map is given, so the indices refer to the global one; without interlacing
    // the rows go out from top to bottom.
    if (EGifPutImageDesc(gif.get(), 0, 0, w, h, false, nullptr) != GIF_OK)
        return false;
    for (int y = 0; y < h; ++y)
        if (EGifPutLine(gif.get(), indices.data() + size_t(y) * size_t(w), w) != GIF_OK)
            return false;
    // Closing writes the trailer and can fail, so it is done by hand to see the result. Ownership
    // is released first, or the closer would close the file a second time. The caller's data is
    // set only after that succeeds.
    GifFileType *raw = gif.release();
    if (EGifCloseFile(raw, &error) != GIF_OK)
        return false;
    data = out;
    return true;
}
