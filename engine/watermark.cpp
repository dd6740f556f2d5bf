/*
 * Stamps a logo picture onto an article image and rewrites that image in place. The overloads
 * reduce their record to a TWatermark and end in the one that takes it, which checks the rule and
 * both files, loads the pictures, tests the size, places the logo, blends it and saves. Each
 * outcome is a WM_ code, which watermark_text turns into a warning for the user. Nothing is kept
 * between calls, and the image file is not written before the last step.
 */
#include "engine/watermark.h"
#include "core/article.h"
#include "core/cleanuptags.h"
#include "core/records.h"
#include "core/text.h"
#include "platform/imagepack.h"
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <cmath>

// WM_DONE and unknown codes give an empty string, so a caller can take empty as nothing to report.
QString watermark_text(int code)
{
    switch (code) {
    case WM_NOPARAMS:
        return QStringLiteral("警告：水印参数不全");
    case WM_NOIMAGE:
        return QStringLiteral("警告：找不到需要加水印的图片");
    case WM_NOLOGO:
        return QStringLiteral("警告：找不到水印标志图片");
    case WM_BADIMAGE:
        return QStringLiteral("警告：图片格式异常，无法加水印");
    case WM_BADLOGO:
        return QStringLiteral("警告：水印标志图片格式异常，无法加水印");
    case WM_FAILED:
        return QStringLiteral("警告：水印处理失败");
    default:
        return QString();
    }
}

// Positions count along the rows from the top left; 5 and any number outside 1 to 9 mean the
// centre. An 800x600 image with a 100x50 logo gives (700, 550) for 9 and (350, 275) for the
// centre. A logo larger than the image gives negative offsets.
QPoint watermark_offset(int position, const QSize &image, const QSize &logo)
{
    const int W = image.width(), H = image.height(), w = logo.width(), h = logo.height();
    // Integer division cuts toward zero, also when the logo is the larger.
    const int cx = (W - w) / 2, cy = (H - h) / 2;
    switch (position) {
    case 1: return {0, 0};
    case 2: return {cx, 0};
    case 3: return {W - w, 0};
    case 4: return {0, cy};
    case 6: return {W - w, cy};
    case 7: return {0, H - h};
    case 8: return {cx, H - h};
    case 9: return {W - w, H - h};
    default: return {cx, cy};
    }
}

// The factors say how many times the logo's size the image must have at least. A logo 101 wide
// with factor 1.5 needs trunc(151.5) = 151 pixels; a factor of 0 lets every width or height pass.
bool watermark_fits(const QSize &image, const QSize &logo, float logow, float logoh)
{
    const double minw = std::trunc(double(logo.width()) * double(logow));
    const double minh = std::trunc(double(logo.height()) * double(logoh));
    return image.width() >= minw && image.height() >= minh;
}

// Works on a copy, so image keeps its content when the conversion or the painter fails. Opacity
// runs from 0 (invisible) to 255 (solid) and is clamped to that range.
bool watermark_merge(QImage &image, const QImage &logo, const QPoint &at, int opacity)
{
    QImage canvas = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return false;
    {
        QPainter p;
        if (!p.begin(&canvas))
            return false;
        p.setOpacity(qBound(0, opacity, 255) / 255.0);
        p.drawImage(at, logo); // clipped to the image's own area
        p.end();
    }
    image = canvas.convertToFormat(QImage::Format_ARGB32);
    return !image.isNull();
}

namespace {

// The extension with its dot, from the last dot of the last path part ("" without one).
QString file_ext(const QString &path)
{
    const qsizetype cut = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString name = path.mid(cut + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// The file holds more than one frame (an animated GIF), whatever its name says.
bool image_animated(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // A frame count of 0, which Qt gives when it cannot tell, also counts as animated, so a
    // doubtful file is left alone.
    return reader.supportsAnimation() && reader.imageCount() != 1;
}

} // namespace

int addwatermark(const TWatermark &rule, const QString &imagepath)
{
    if (!rule.imgmark
        || !keyword_any(file_ext(imagepath).toLower(), QStringLiteral(".jpg .jpeg .gif .bmp .png")))
        return WM_DONE;
    if (rule.imgmarkfilename.isEmpty())
        return WM_NOPARAMS;
    const int position = rule.imgwzrandom ? rand_index(10) : rule.imgwz;
    if (!QFileInfo(imagepath).isFile())
        return WM_NOIMAGE;
    if (!QFileInfo(rule.imgmarkfilename).isFile())
        return WM_NOLOGO;
    try {
        QImage image, logo;
        if (!image_load(imagepath, image))
            return WM_BADIMAGE;
        // Read before the save replaces the file, so that a JPEG is written back at about its own
        // quality; 80 stands in when none is found.
        const int quality = jpeg_quality_file(imagepath);
        if (!image_load(rule.imgmarkfilename, logo))
            return WM_BADLOGO;
        // An image too small for the logo is a normal outcome without a warning. This test comes
        // before the animation test, so a small animation also passes silently.
        if (!watermark_fits(image.size(), logo.size(), rule.logow, rule.logoh))
            return WM_DONE;
        // Saving the marked image would keep its first frame alone: an animation stays as it came,
        // unmarked, and the warning says so.
        if (image_animated(imagepath))
            return WM_FAILED;
        if (!watermark_merge(image, logo, watermark_offset(position, image.size(), logo.size()),
                             rule.imgalpha))
            return WM_FAILED;
        // A file that cannot be written keeps its old content; the article goes on.
        image_save(image, imagepath, quality > 0 ? quality : 80);
    } catch (...) {
        return WM_FAILED;
    }
    return WM_DONE;
}

TWatermark watermark_of(const TRDataKey &rule)
{
    TWatermark w;
    w.imgmark = rule.imgmark;
    w.imgmarkfilename = rule.imgmarkfilename;
    w.imgwz = rule.imgwz;
    w.imgwzrandom = rule.imgwzrandom;
    w.imgalpha = rule.imgalpha;
    w.logow = rule.logow;
    w.logoh = rule.logoh;
    return w;
}

int addwatermark(const TRDataKey &rule, const QString &imagepath)
{
    return addwatermark(watermark_of(rule), imagepath);
}

int addwatermark(const TRDataFile &file, const QString &imagepath)
{
    return addwatermark(file.datakey, imagepath);
}
