// Downloaded images as the watermark step reads them: any bytes decoded by format, JPEG 2000
// included, and the JPEG quality estimate from the quantisation tables.
#include "platform/imagepack.h"
#include "fuzzinput.h"
#include <QImageReader>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A small allocation limit keeps each input fast; the decoders must refuse what passes it.
    static const bool limited = [] {
        QImageReader::setAllocationLimit(16);
        // The image readers' complaints about broken files, one per input, are no finding.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
        return true;
    }();
    (void)limited;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)image_format_of_data(bytes);
    const int q = jpeg_quality(bytes);
    FUZZ_CHECK(q >= 0 && q <= 100);
    QImage image;
    if (image_decode(bytes, image)) {
        FUZZ_CHECK(!image.isNull());
        FUZZ_CHECK(image.format() == QImage::Format_ARGB32);
        FUZZ_CHECK(qint64(image.width()) * image.height() * 4 <= qint64(16) * 1024 * 1024);
    } else {
        FUZZ_CHECK(image.isNull());
    }
    return 0;
}
