// JPEG 2000 input through OpenJPEG, read from memory.
#include "platform/imagepack.h"
#include <QImageReader>
#include <cstring>
#include <memory>
#include <openjpeg.h>

namespace {

// The read position over bytes that belong to the caller; the three callbacks below share it
// through the user pointer.
struct Source {
    const QByteArray *data;
    qint64 pos = 0;
};

OPJ_SIZE_T src_read(void *buffer, OPJ_SIZE_T count, void *user)
{
    auto *s = static_cast<Source *>(user);
    const qint64 left = s->data->size() - s->pos;
    // OpenJPEG takes -1, not 0, as the end of the stream.
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const qint64 n = qMin<qint64>(left, qint64(count));
    std::memcpy(buffer, s->data->constData() + s->pos, size_t(n));
    s->pos += n;
    return OPJ_SIZE_T(n);
}

OPJ_OFF_T src_skip(OPJ_OFF_T count, void *user)
{
    auto *s = static_cast<Source *>(user);
    // The target is held inside the data: at position 90 of 100, a skip of 20 moves 10 and answers
    // 10. A further skip cannot move at all and answers -1.
    const qint64 target = qBound<qint64>(0, s->pos + count, s->data->size());
    const qint64 moved = target - s->pos;
    s->pos = target;
    return (moved == 0 && count != 0) ? OPJ_OFF_T(-1) : OPJ_OFF_T(moved);
}

OPJ_BOOL src_seek(OPJ_OFF_T to, void *user)
{
    auto *s = static_cast<Source *>(user);
    if (to < 0 || to > s->data->size())
        return OPJ_FALSE;
    s->pos = to;
    return OPJ_TRUE;
}

// Swallows the library's messages; failures show only in the return values.
void quiet(const char *, void *) {}

struct CodecFree {
    void operator()(opj_codec_t *c) const { opj_destroy_codec(c); }
};
struct StreamFree {
    void operator()(opj_stream_t *s) const { opj_stream_destroy(s); }
};
struct ImageFree {
    void operator()(opj_image_t *i) const { opj_image_destroy(i); }
};

// A component's sample at a position of the full image, scaled to 0 .. 255.
int sample(const opj_image_comp_t &c, int x, int y, int width, int height)
{
    // Components may be stored smaller than the image, so the position is scaled down: with 50
    // samples for a width of 100, x = 99 reads sample 49. The product is taken in 64 bits so that
    // it cannot overflow, and the minimum keeps the index inside the row.
    const int cx = qMin(int(c.w) - 1, int(qint64(x) * c.w / width));
    const int cy = qMin(int(c.h) - 1, int(qint64(y) * c.h / height));
    qint64 v = c.data[size_t(cy) * c.w + size_t(cx)];
    const int prec = qBound(1, int(c.prec), 31);
    // Signed samples are centred on zero; adding half the range moves them up, so that 8-bit -128
    // becomes 0.
    if (c.sgnd)
        v += qint64(1) << (prec - 1);
    // Deeper samples lose their low bits (12-bit 4095 >> 4 is 255). Shallower ones are stretched
    // so that their maximum reaches 255: for 4 bits, 15 gives 255 and 8 gives 136.
    if (prec > 8)
        v >>= prec - 8;
    else if (prec < 8)
        v = v * 255 / ((qint64(1) << prec) - 1);
    return int(qBound(qint64(0), v, qint64(255)));
}

} // namespace

bool jp2_decode(const QByteArray &data, QImage &image)
{
    image = QImage();
    const ImageFormat f = image_format_of_data(data);
    if (f != ImageFormat::Jpeg2000)
        return false;
    // The format check has already matched a full signature, so the first four bytes are enough to
    // tell a JP2 file from a bare codestream.
    const bool box = data.startsWith(QByteArray("\x00\x00\x00\x0C", 4));
    std::unique_ptr<opj_codec_t, CodecFree> codec(opj_create_decompress(box ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (!codec)
        return false;
    opj_set_info_handler(codec.get(), quiet, nullptr);
    opj_set_warning_handler(codec.get(), quiet, nullptr);
    opj_set_error_handler(codec.get(), quiet, nullptr);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params))
        return false;

    // src is declared before the stream that points to it, so it is destroyed after it. The stream
    // gets no free function for it, as it lives on the stack.
    Source src{&data};
    std::unique_ptr<opj_stream_t, StreamFree> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream)
        return false;
    opj_stream_set_user_data(stream.get(), &src, nullptr);
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(data.size()));
    opj_stream_set_read_function(stream.get(), src_read);
    opj_stream_set_skip_function(stream.get(), src_skip);
    opj_stream_set_seek_function(stream.get(), src_seek);

    opj_image_t *raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw))
        return false;
    std::unique_ptr<opj_image_t, ImageFree> img(raw);
    // A header may claim any size, and the decoder allocates every sample of what it claims: a
    // picture beyond the image readers' allocation limit, which holds the other formats, is
    // refused before its samples are allocated.
    const int limitmb = QImageReader::allocationLimit() > 0 ? QImageReader::allocationLimit() : 256;
    // Counted in doubles, so that huge claimed sizes cannot wrap around. At 4 bytes a sample, 5000
    // x 4000 with 3 components needs 240,000,000 bytes and passes a limit of 256 MB (268,435,456);
    // 10000 x 10000 needs 1,200,000,000 and is refused.
    const double samples = (double(raw->x1) - double(raw->x0)) * (double(raw->y1) - double(raw->y0))
                           * double(qMax<OPJ_UINT32>(1, raw->numcomps));
    if (raw->x1 <= raw->x0 || raw->y1 <= raw->y0 || samples * 4.0 > double(limitmb) * 1048576.0)
        return false;
    if (!opj_decode(codec.get(), stream.get(), img.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return false;
    const int n = int(img->numcomps);
    if (n < 1)
        return false;
    // sample() reads each component without checks of its own; an empty one would give it an index
    // of -1.
    for (int i = 0; i < n; ++i)
        if (!img->comps[i].data || img->comps[i].w == 0 || img->comps[i].h == 0)
            return false;
    // The first component sets the output size; the others are scaled to it by sample().
    const int width = int(img->comps[0].w), height = int(img->comps[0].h);
    const bool colour = n >= 3;
    // One component is grey, two are grey and alpha, three are colour, four are colour and alpha;
    // further ones are ignored.
    const int alphaComp = colour ? (n >= 4 ? 3 : -1) : (n >= 2 ? 1 : -1);
    const bool ycc = colour && img->color_space == OPJ_CLRSPC_SYCC;

    QImage out(width, height, QImage::Format_ARGB32);
    if (out.isNull())
        return false;
    for (int y = 0; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            int r = sample(img->comps[0], x, y, width, height), g = r, b = r;
            if (colour) {
                g = sample(img->comps[1], x, y, width, height);
                b = sample(img->comps[2], x, y, width, height);
                if (ycc) {
                    // Chroma is centred on 128. For Y 100, cb 128 and cr 228 this gives r 240, g
                    // 29 and b 100; the bounds catch sums outside 0 .. 255.
                    const double Y = r, cb = g - 128.0, cr = b - 128.0;
                    r = qBound(0, qRound(Y + 1.402 * cr), 255);
                    g = qBound(0, qRound(Y - 0.344136 * cb - 0.714136 * cr), 255);
                    b = qBound(0, qRound(Y + 1.772 * cb), 255);
                }
            }
            const int a = alphaComp >= 0 ? sample(img->comps[alphaComp], x, y, width, height) : 255;
            line[x] = qRgba(r, g, b, a);
        }
    }
    image = out;
    return true;
}
