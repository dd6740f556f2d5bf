/*
 * Recognises, decodes and encodes images in memory, with thin wrappers that read and write files.
 * Loading goes by content: JPEG 2000 is sent to its own decoder and the rest to Qt's reader, and
 * both paths give 32-bit ARGB. Saving goes by the file name first, encodes the whole image in
 * memory and only then touches the target file.
 */
#include "platform/imagepack.h"
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

ImageFormat image_format_of_name(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == u"jpg" || ext == u"jpeg" || ext == u"jpe" || ext == u"jfif")
        return ImageFormat::Jpeg;
    if (ext == u"png")
        return ImageFormat::Png;
    if (ext == u"bmp")
        return ImageFormat::Bmp;
    if (ext == u"gif")
        return ImageFormat::Gif;
    if (ext == u"jp2" || ext == u"j2k" || ext == u"j2c" || ext == u"jpc")
        return ImageFormat::Jpeg2000;
    return ImageFormat::Unknown;
}

ImageFormat image_format_of_data(const QByteArray &data)
{
    if (data.startsWith("\xFF\xD8\xFF"))
        return ImageFormat::Jpeg;
    if (data.startsWith("\x89PNG\r\n\x1A\n"))
        return ImageFormat::Png;
    if (data.startsWith("BM"))
        return ImageFormat::Bmp;
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return ImageFormat::Gif;
    // The signature starts with NUL bytes, so its length of 12 must be given; as a plain C string
    // it would end at once and match any data. The second pattern is the start of a bare
    // codestream.
    if (data.startsWith(QByteArray("\x00\x00\x00\x0CjP  \r\n\x87\n", 12))
        || data.startsWith("\xFF\x4F\xFF\x51"))
        return ImageFormat::Jpeg2000;
    return ImageFormat::Unknown;
}

bool image_decode(const QByteArray &data, QImage &image)
{
    image = QImage();
    if (image_format_of_data(data) == ImageFormat::Jpeg2000)
        return jp2_decode(data, image);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // A GIF's first frame is what the reader gives first.
    QImage read;
    if (!reader.read(&read) || read.isNull())
        return false;
    // The reader may give any pixel format, palette or premultiplied ones included. The conversion
    // can itself fail for want of memory, hence the null check after it.
    image = read.convertToFormat(QImage::Format_ARGB32);
    return !image.isNull();
}

bool image_load(const QString &path, QImage &image)
{
    image = QImage();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return image_decode(f.readAll(), image);
}

int jpeg_quality_file(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    // The tables stand before the image data; a JPEG's header rarely passes 64 KiB, but
    // comments and thumbnails may push it further, so read the whole file.
    return jpeg_quality(f.readAll());
}

namespace {

// An image format without an alpha channel answers at once; otherwise the scan stops at the first
// pixel whose alpha is not 255.
bool all_opaque(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return true;
    const QImage a = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < a.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return false;
    }
    return true;
}

bool qt_encode(const QImage &image, const char *format, int quality, QByteArray &data)
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A quality of 0 or less leaves the writer's default in place; PNG and BMP pass -1 for that.
    if (quality > 0)
        writer.setQuality(quality);
    return writer.write(image);
}

} // namespace

bool image_encode(const QImage &image, ImageFormat format, int quality, QByteArray &data)
{
    data.clear();
    if (image.isNull())
        return false;
    // An image without a single see-through pixel is written without alpha, as it came.
    const auto flat = [&image] {
        return all_opaque(image) ? image.convertToFormat(QImage::Format_RGB32) : image;
    };
    switch (format) {
    case ImageFormat::Jpeg:
        // JPEG has no alpha, so it is dropped here. The quality is clamped: 0 is written as 1, and
        // 150 as 100.
        return qt_encode(image.convertToFormat(QImage::Format_RGB32), "jpeg",
                         qBound(1, quality, 100), data);
    case ImageFormat::Png:
        return qt_encode(flat(), "png", -1, data);
    case ImageFormat::Bmp:
        return qt_encode(flat(), "bmp", -1, data);
    case ImageFormat::Gif:
        return gif_encode(image, data);
    default:
        return false;
    }
}

bool image_save(const QImage &image, const QString &path, int quality)
{
    ImageFormat format = image_format_of_name(path);
    // The old content has to be looked at before it is replaced; 16 bytes cover the longest
    // signature, which is 12. A new file with an unknown extension stays Unknown, and encoding
    // then fails. The file is closed at the end of this block, before the replacement.
    if (format == ImageFormat::Unknown) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            format = image_format_of_data(f.read(16));
    }
    QByteArray data;
    if (!image_encode(image, format, quality, data))
        return false;
    // The data goes to a temporary file that takes the target's place on commit; returning before
    // that discards it and leaves the old file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size())
        return false;
    return out.commit();
}
