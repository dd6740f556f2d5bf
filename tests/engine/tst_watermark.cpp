// Watermarks on downloaded images, and the image files they pass through.
#include "core/article.h"
#include "core/random.h"
#include "engine/watermark.h"
#include "platform/imagepack.h"
#include "support/testsupport.h"
#include <QElapsedTimer>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <gif_lib.h>
#include <sys/resource.h>
#include <openjpeg.h>

namespace {

// qRgb sets the alpha byte to 255, so a whole-pixel comparison with one of these colours also
// demands full opacity.
const QRgb white = qRgb(255, 255, 255);
const QRgb red = qRgb(255, 0, 0);
const QRgb green = qRgb(0, 255, 0);

// The fill stores the colour with its alpha byte, and ARGB32 keeps it, so qRgba(0, 0, 0, 0) makes
// a see-through picture. The GIF and opacity tests depend on that.
QImage solid(int w, int h, QRgb colour)
{
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(colour);
    return img;
}

// A picture with many colours, so that JPEG tables and GIF palettes matter.
QImage gradient(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32);
    // Red runs from 0 to 255 across the width and green from 0 to 255 down the height, while blue
    // wraps at 256. qMax keeps the divisor at 1 for a picture one pixel wide or high.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 255 / qMax(1, w - 1), y * 255 / qMax(1, h - 1), (x + y) % 256));
    return img;
}

bool save_as(const QImage &img, const QString &path, int quality = 80)
{
    return image_save(img, path, quality);
}

// A JPEG 2000 file written through OpenJPEG's encoder: RGBA, lossless.
bool write_jpeg2000(const QImage &src, const QString &path, bool box)
{
    const QImage img = src.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    opj_image_cmptparm_t cp[4];
    // Zeroing leaves the samples unsigned and the component origins at 0; the loop sets the
    // remaining fields.
    std::memset(cp, 0, sizeof cp);
    // Steps of 1 mean no subsampling: all four planes hold w * h samples, which is what makes the
    // single index y * w + x valid for them all below.
    for (auto &c : cp) {
        c.dx = c.dy = 1;
        c.w = OPJ_UINT32(w);
        c.h = OPJ_UINT32(h);
        c.prec = 8;
    }
    opj_image_t *image = opj_image_create(4, cp, OPJ_CLRSPC_SRGB);
    if (!image)
        return false;
    // The far edges of the picture on the reference grid are separate from the component sizes,
    // and creating the image does not fill them in. Left at 0 they would describe an empty area.
    image->x1 = OPJ_UINT32(w);
    image->y1 = OPJ_UINT32(h);
    // Marks the fourth plane as opacity instead of a further colour.
    image->comps[3].alpha = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = img.pixel(x, y);
            const int i = y * w + x;
            image->comps[0].data[i] = qRed(c);
            image->comps[1].data[i] = qGreen(c);
            image->comps[2].data[i] = qBlue(c);
            image->comps[3].data[i] = qAlpha(c);
        }
    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    // One quality layer with rate 0 asks for no size limit, so the pixels come back exact and the
    // tests can compare colours without a tolerance.
    p.tcp_numlayers = 1;
    p.tcp_rates[0] = 0;
    p.cp_disto_alloc = 1;
    // The encoder rejects more resolution levels than the tile can be halved for. Two levels need
    // a side of at least 2, which the 20 x 10 and 16 x 16 pictures of these tests meet; the
    // default of six would need 32.
    p.numresolution = 2;
    // JP2 wraps the codestream in file boxes, J2K writes the bare codestream.
    opj_codec_t *codec = opj_create_compress(box ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    opj_stream_t *stream = opj_stream_create_default_file_stream(QFile::encodeName(path).constData(), OPJ_FALSE);
    // The chain stops at the first failure, because later steps need the earlier ones to have
    // succeeded. The objects are released below whatever the outcome, so nothing returns early
    // from here on.
    const bool ok = codec && stream && opj_setup_encoder(codec, &p, image)
                    && opj_start_compress(codec, image, stream) && opj_encode(codec, stream)
                    && opj_end_compress(codec, stream);
    // Destroying the stream closes the file, so a caller can read it back as soon as this function
    // returns.
    if (stream)
        opj_stream_destroy(stream);
    if (codec)
        opj_destroy_codec(codec);
    opj_image_destroy(image);
    return ok;
}

// A GIF of two frames filling the whole picture, the first red and the second blue.
bool write_two_frame_gif(const QString &path, int w, int h)
{
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return false;
    // The position in this table is the pixel value: frame 0 is filled with index 0, red, and
    // frame 1 with index 1, blue.
    GifColorType colours[2] = {{255, 0, 0}, {0, 0, 255}};
    ColorMapObject *map = GifMakeMapObject(2, colours);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    for (GifPixelType index = 0; ok && index < 2; ++index) {
        // No local colour map is given, so both frames use the map of the screen descriptor.
        ok = EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        std::vector<GifPixelType> line(size_t(w), index);
        for (int y = 0; ok && y < h; ++y)
            ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
    }
    // The screen descriptor has taken its own copy of the map, so this one is still ours to free.
    GifFreeMapObject(map);
    // The close comes first in the condition so that it also runs, and frees the handle, when
    // writing has already failed.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// A random source that answers with one chosen number whatever limit the caller passes, so a test
// can name the position that will be drawn. random_set receives its address, so the object has to
// live as long as it is installed.
class FixedRandom : public WhRandom {
public:
    explicit FixedRandom(quint64 v) : v_(v) {}
    quint64 draw(quint64) override { return v_; }

private:
    quint64 v_;
};

// Every pixel inside the rectangle has the colour inside, every other one the colour outside.
bool painted(const QImage &img, const QRect &r, QRgb inside, QRgb outside, QString &why)
{
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb want = r.contains(x, y) ? inside : outside;
            // Both sides get full alpha before they are compared, so this checks colour alone:
            // 0x00FF0000 counts as red. Tests that care about opacity look at qAlpha themselves.
            if ((img.pixel(x, y) | 0xFF000000u) != (want | 0xFF000000u)) {
                why = QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(img.pixel(x, y), 8, 16);
                return false;
            }
        }
    return true;
}

// The mean difference per colour channel, cut to a whole number. Red off by 30 everywhere with
// green and blue exact gives 30 / 3 = 10. Both pictures must have the same size and at least one
// pixel; alpha is left out.
int channel_error(const QImage &a, const QImage &b)
{
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += qAbs(qRed(p) - qRed(q)) + qAbs(qGreen(p) - qGreen(q)) + qAbs(qBlue(p) - qBlue(q));
        }
    return int(sum / (qint64(a.width()) * a.height() * 3));
}

} // namespace

// Tests addwatermark, which changes an image file in place and answers with a code. The usual path
// is to write a picture and a logo into the shared folder, build the settings with rule(), call
// addwatermark, then load the file again and compare pixels or raw bytes. File names are reused
// between data rows, so a test writes its own inputs before it reads them. Tests with a random
// position install a FixedRandom, which cleanup() takes out again.
class TstWatermark : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

    // Settings that place an opaque logo in the centre. The factors logow and logoh set the
    // smallest image to be marked as a multiple of the logo's size; at 1 the image must be at
    // least as large as the logo.
    TWatermark rule(const QString &logo, int position = 5, int alpha = 255) const
    {
        TWatermark r;
        r.imgmark = true;
        r.imgmarkfilename = logo;
        r.imgwz = position;
        r.imgalpha = alpha;
        r.logow = 1;
        r.logoh = 1;
        return r;
    }

    static QImage loaded(const QString &file)
    {
        QImage img;
        image_load(file, img);
        return img;
    }

private slots:
    // The installed source is a local variable of the test, so the pointer must go before the next
    // test draws. Qt Test runs this after each data row, also when a check has failed and left the
    // test early.
    void cleanup() { random_set(nullptr); }

    void positions_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("drawn"); // -1: fixed position, else the random draw
        QTest::addColumn<QPoint>("at");
        // Image 101 x 81, logo 20 x 10: centre (40, 35).
        QTest::newRow("1 top left") << 1 << -1 << QPoint(0, 0);
        // The free space is 101 - 20 = 81 across and 81 - 10 = 71 down. Both are odd, so the
        // middle rows also show that the halves are cut: 40.5 becomes 40 and 35.5 becomes 35.
        QTest::newRow("2 top") << 2 << -1 << QPoint(40, 0);
        QTest::newRow("3 top right") << 3 << -1 << QPoint(81, 0);
        QTest::newRow("4 left") << 4 << -1 << QPoint(0, 35);
        QTest::newRow("5 centre") << 5 << -1 << QPoint(40, 35);
        QTest::newRow("6 right") << 6 << -1 << QPoint(81, 35);
        QTest::newRow("7 bottom left") << 7 << -1 << QPoint(0, 71);
        QTest::newRow("8 bottom") << 8 << -1 << QPoint(40, 71);
        QTest::newRow("9 bottom right") << 9 << -1 << QPoint(81, 71);
        // Numbers outside 1 to 9 fall back to the centre, below the range as well as above it.
        QTest::newRow("0 centre") << 0 << -1 << QPoint(40, 35);
        QTest::newRow("12 centre") << 12 << -1 << QPoint(40, 35);
        // The fixed position in these rows leads to another place than the expected one, so they
        // pass only if the draw replaces it. A draw of 0 means the centre, like a fixed 0.
        QTest::newRow("random 0 centre") << 1 << 0 << QPoint(40, 35);
        QTest::newRow("random 3 top right") << 1 << 3 << QPoint(81, 0);
        QTest::newRow("random 7 bottom left") << 9 << 7 << QPoint(0, 71);
    }
    void positions()
    {
        QFETCH(int, position);
        QFETCH(int, drawn);
        QFETCH(QPoint, at);
        const QString image = path("pos.png"), logo = path("logo.png");
        QVERIFY(save_as(solid(101, 81, white), image));
        QVERIFY(save_as(solid(20, 10, red), logo));
        TWatermark r = rule(logo, position);
        // The -1 of the fixed rows would turn into a huge unsigned number; qMax makes it 0, and
        // the source is not installed in those rows anyway.
        FixedRandom source(quint64(qMax(0, drawn)));
        if (drawn >= 0) {
            r.imgwzrandom = true;
            random_set(&source);
        }
        QCOMPARE(addwatermark(r, image), int(WM_DONE));
        QString why;
        // Checking the whole picture also proves that the logo keeps its 20 x 10 size and that
        // nothing outside it changes.
        QVERIFY2(painted(loaded(image), QRect(at, QSize(20, 10)), red, white, why), qPrintable(why));
    }

    void articleMiddleRule()
    {
        // The article's middle rule carries the settings; the random position wins over imgwz.
        const QString image = path("article.png"), logo = path("alogo.png");
        QVERIFY(save_as(solid(30, 30, white), image));
        QVERIFY(save_as(solid(10, 10, red), logo));
        TRDataFile file;
        file.datakey.imgmark = true;
        file.datakey.imgmarkfilename = logo;
        file.datakey.imgwz = 1;
        file.datakey.imgwzrandom = true;
        file.datakey.imgalpha = 255;
        // 3 times the 10-pixel logo is 30, exactly the side of the image, so the smallest accepted
        // size is still marked.
        file.datakey.logow = file.datakey.logoh = 3;
        // Position 9 is the bottom right, 30 - 10 = 20 on both axes, while the fixed position 1
        // would put the logo at 0, 0.
        FixedRandom source(9);
        random_set(&source);
        QCOMPARE(addwatermark(file, image), int(WM_DONE));
        QString why;
        QVERIFY2(painted(loaded(image), QRect(20, 20, 10, 10), red, white, why), qPrintable(why));
        // With marking still switched on, an empty logo name is reported as missing settings. This
        // call passes the rule itself, the one above the whole article record.
        file.datakey.imgmarkfilename.clear();
        QCOMPARE(addwatermark(file.datakey, image), int(WM_NOPARAMS));
    }

    // With a logo larger than the image the offset is negative. In the centre (10 - 15) / 2 = -2.5
    // gives -2 and (10 - 13) / 2 = -1.5 gives -1; rounding down would give -3 and -2. At position
    // 9 nothing is halved: 10 - 15 = -5 and 10 - 13 = -3.
    void offsetsCutTowardZero()
    {
        QCOMPARE(watermark_offset(5, QSize(10, 10), QSize(15, 13)), QPoint(-2, -1));
        QCOMPARE(watermark_offset(9, QSize(10, 10), QSize(15, 13)), QPoint(-5, -3));
    }

    void logoLargerThanImageIsCut()
    {
        const QString image = path("small.png"), logo = path("big.png");
        QVERIFY(save_as(solid(10, 8, white), image));
        QImage big = solid(30, 4, red);
        QVERIFY(save_as(big, logo));
        TWatermark r = rule(logo, 5);
        // A factor of 0 switches the size limit off. With rule()'s factor of 1 the image would
        // have to be 30 wide and would be left unmarked.
        r.logow = r.logoh = 0;
        QCOMPARE(addwatermark(r, image), int(WM_DONE));
        const QImage out = loaded(image);
        QCOMPARE(out.size(), QSize(10, 8));
        QString why;
        // The logo starts at (10 - 30) / 2 = -10, so its columns 10 to 19 cover the full width;
        // vertically it starts at (8 - 4) / 2 = 2 and fills rows 2 to 5.
        QVERIFY2(painted(out, QRect(0, 2, 10, 4), red, white, why), qPrintable(why));
    }

    void opacity_data()
    {
        QTest::addColumn<int>("imgalpha");
        QTest::addColumn<int>("logoalpha");
        QTest::addColumn<int>("green"); // green of a red logo blended on white
        QTest::newRow("opaque") << 255 << 255 << 0;
        // White keeps 255 - 128 = 127 of its green under a red logo of strength 128.
        QTest::newRow("half") << 128 << 255 << 127;
        QTest::newRow("invisible") << 0 << 255 << 255;
        // The two strengths multiply: 128/255 * 128/255 is about 0.252, so 255 * 0.748 leaves
        // about 191 of the green.
        QTest::newRow("half of a half-transparent logo") << 128 << 128 << 191;
    }
    void opacity()
    {
        QFETCH(int, imgalpha);
        QFETCH(int, logoalpha);
        // Hides the file's colour constant of the same name inside this test.
        QFETCH(int, green);
        const QString image = path("alpha.png"), logo = path("alphalogo.png");
        QVERIFY(save_as(solid(40, 40, white), image));
        QVERIFY(save_as(solid(10, 10, qRgba(255, 0, 0, logoalpha)), logo));
        QCOMPARE(addwatermark(rule(logo, 1, imgalpha), image), int(WM_DONE));
        const QImage out = loaded(image);
        // The logo covers 0, 0 to 9, 9, so 5, 5 lies inside it and 20, 20 below lies outside. The
        // tolerance of 2 allows for rounding in the blend; red is 255 in both logo and background
        // and has to stay exact.
        QVERIFY2(qAbs(qGreen(out.pixel(5, 5)) - green) <= 2, qPrintable(QString::number(out.pixel(5, 5), 16)));
        QCOMPARE(qRed(out.pixel(5, 5)), 255);
        QCOMPARE(out.pixel(20, 20), white);
        QCOMPARE(qAlpha(out.pixel(5, 5)), 255);
    }

    void minimumSize_data()
    {
        QTest::addColumn<QSize>("image");
        QTest::addColumn<float>("factor");
        QTest::addColumn<bool>("marked");
        // Logo 100 x 50.
        QTest::newRow("199 x 300 with 2: too narrow") << QSize(199, 300) << 2.0f << false;
        QTest::newRow("200 x 99 with 2: too low") << QSize(200, 99) << 2.0f << false;
        // Exactly twice the logo in both directions is enough: the limit itself belongs to the
        // accepted sizes.
        QTest::newRow("200 x 100 with 2") << QSize(200, 100) << 2.0f << true;
        QTest::newRow("150 x 75 with 1.5") << QSize(150, 75) << 1.5f << true;
        // 0.6f is stored slightly above 0.6, so 100 * 0.6f comes out a little over 60. A 60-pixel
        // image must pass all the same, which a plain comparison with the raw product would
        // refuse.
        QTest::newRow("60 x 30 with 0.6") << QSize(60, 30) << 0.6f << true;
        QTest::newRow("59 x 30 with 0.6") << QSize(59, 30) << 0.6f << false;
    }
    void minimumSize()
    {
        QFETCH(QSize, image);
        QFETCH(float, factor);
        QFETCH(bool, marked);
        const QString file = path("min.png"), logo = path("minlogo.png");
        QVERIFY(save_as(solid(image.width(), image.height(), white), file));
        QVERIFY(save_as(solid(100, 50, red), logo));
        const QByteArray before = testsupport::read_file(file);
        TWatermark r = rule(logo, 1);
        r.logow = r.logoh = factor;
        // An image that is too small is not an error: the code is the same as for a marked one.
        // Only the file tells them apart, so the next checks want its bytes unchanged when no mark
        // is due.
        QCOMPARE(addwatermark(r, file), int(WM_DONE));
        QCOMPARE(testsupport::read_file(file) != before, marked);
        QCOMPARE(loaded(file).pixel(0, 0) == red, marked);
    }

    // The rows with two things wrong fix the order of the checks: marking wanted and a suitable
    // extension, then the logo name, then the image file, the logo file, the image's content and
    // the logo's content. For example, a missing image with a missing logo gives 2, not 3.
    void results_data()
    {
        QTest::addColumn<bool>("imgmark");
        QTest::addColumn<QString>("image");  // name; "-" prefix: missing, "!" prefix: broken
        QTest::addColumn<QString>("logo");   // the same, "" no logo given
        QTest::addColumn<int>("code");
        QTest::newRow("not wanted") << false << "a.png" << "l.png" << 0;
        QTest::newRow("not an image extension") << true << "a.txt" << "l.png" << 0;
        QTest::newRow("JPEG 2000 image not marked") << true << "a.jp2" << "l.png" << 0;
        QTest::newRow("not wanted, nothing checked") << false << "-a.png" << "" << 0;
        QTest::newRow("no logo name") << true << "a.png" << "" << 1;
        QTest::newRow("no logo name, missing image") << true << "-a.png" << "" << 1;
        QTest::newRow("missing image") << true << "-a.png" << "l.png" << 2;
        QTest::newRow("missing image and logo") << true << "-a.png" << "-l.png" << 2;
        QTest::newRow("missing logo") << true << "a.png" << "-l.png" << 3;
        QTest::newRow("broken image") << true << "!a.jpg" << "l.png" << 4;
        QTest::newRow("broken image, broken logo") << true << "!a.jpg" << "!l.png" << 4;
        QTest::newRow("broken logo") << true << "a.png" << "!l.png" << 5;
        QTest::newRow("upper-case extension") << true << "A.PNG" << "l.png" << 0;
    }
    void results()
    {
        QFETCH(bool, imgmark);
        QFETCH(QString, image);
        QFETCH(QString, logo);
        QFETCH(int, code);
        // A fresh folder for each row, so that a file meant to be missing cannot be left over from
        // an earlier row.
        QTemporaryDir here;
        // Turns the name in a data row into a file and returns its path. A missing file still gets
        // a path, an empty name stays empty, and a good file holds PNG data whatever its
        // extension, so a.txt and a.jp2 are passed over for their names, not their content.
        const auto make = [&here](const QString &form, const QImage &img) {
            if (form.isEmpty())
                return QString();
            const QString file = here.filePath(form.mid(form.startsWith('-') || form.startsWith('!') ? 1 : 0));
            if (form.startsWith('!'))
                testsupport::write_file(file, "not an image at all");
            else if (!form.startsWith('-')) {
                QByteArray png;
                image_encode(img, ImageFormat::Png, 0, png);
                testsupport::write_file(file, png);
            }
            return file;
        };
        const QString imageFile = make(image, solid(30, 30, white));
        TWatermark r = rule(make(logo, solid(5, 5, red)), 1);
        r.imgmark = imgmark;
        const QByteArray before = testsupport::read_file(imageFile);
        QCOMPARE(addwatermark(r, imageFile), code);
        // This is the one row in which a mark is really made; in the others the file must be the
        // same before and after.
        if (QTest::currentDataTag() == QByteArray("upper-case extension"))
            QCOMPARE(loaded(imageFile).pixel(0, 0), red);
        else
            QCOMPARE(testsupport::read_file(imageFile), before);
    }

    // Done (0) and an unknown code (7) both give an empty text, so a caller can take empty as
    // nothing to report.
    void texts_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "";
        QTest::newRow("1") << 1 << "警告：水印参数不全";
        QTest::newRow("2") << 2 << "警告：找不到需要加水印的图片";
        QTest::newRow("3") << 3 << "警告：找不到水印标志图片";
        QTest::newRow("4") << 4 << "警告：图片格式异常，无法加水印";
        QTest::newRow("5") << 5 << "警告：水印标志图片格式异常，无法加水印";
        QTest::newRow("6") << 6 << "警告：水印处理失败";
        QTest::newRow("7") << 7 << "";
    }
    void texts()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(watermark_text(code), text);
    }

    void jpegQualityKept_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<QString>("name");
        QTest::newRow("50") << 50 << "q50.jpg";
        QTest::newRow("90") << 90 << "q90.jpeg";
        QTest::newRow("25") << 25 << "q25.jpg";
    }
    void jpegQualityKept()
    {
        QFETCH(int, quality);
        QFETCH(QString, name);
        const QString file = path(name), logo = path("qlogo.png");
        QVERIFY(gradient(200, 150).save(file, "JPEG", quality));
        // First makes sure that the estimate recovers the quality Qt has just written; otherwise
        // the same check after marking would prove nothing.
        QVERIFY(qAbs(jpeg_quality_file(file) - quality) <= 2);
        QVERIFY(save_as(solid(20, 20, green), logo));
        QCOMPARE(addwatermark(rule(logo, 1), file), int(WM_DONE));
        const QByteArray after = testsupport::read_file(file);
        QCOMPARE(image_format_of_data(after), ImageFormat::Jpeg);
        // Marking encodes the picture anew, and this shows that it takes the quality from the file
        // instead of one fixed value for all.
        QVERIFY2(qAbs(jpeg_quality(after) - quality) <= 2, qPrintable(QString::number(jpeg_quality(after))));
        // The middle of the 20 x 20 logo, away from its edges, where JPEG blurs colours most. Wide
        // limits replace an exact comparison because the format is lossy.
        const QRgb mark = loaded(file).pixel(10, 10);
        QVERIFY(qGreen(mark) > 200 && qRed(mark) < 60 && qBlue(mark) < 60);
    }

    // 0 stands for no quality found: for empty data, for another format, and for a JPEG that ends
    // before its tables can be read.
    void jpegQualityOfOtherData()
    {
        QCOMPARE(jpeg_quality(QByteArray()), 0);
        QCOMPARE(jpeg_quality("\x89PNG\r\n\x1A\n"), 0);
        QCOMPARE(jpeg_quality("\xFF\xD8\xFF\xDB\x00"), 0); // cut off inside the tables
    }

    // An animated GIF is never cut down to its first frame by the mark: it stays as it came, and
    // the warning says the watermark was not made.  A GIF of one frame is marked.
    void gifAnimationStaysWhole_data()
    {
        QTest::addColumn<bool>("animated");
        QTest::addColumn<QString>("name");
        QTest::newRow("two frames") << true << "anim.gif";
        // The frames are found from the content, so a misleading extension does not get an
        // animation flattened.
        QTest::newRow("two frames named .png") << true << "anim2.png";
        QTest::newRow("one frame") << false << "still.gif";
    }
    void gifAnimationStaysWhole()
    {
        QFETCH(bool, animated);
        QFETCH(QString, name);
        const QString file = path(name), logo = path("glogo.png");
        if (animated)
            QVERIFY(write_two_frame_gif(file, 40, 30));
        else
            QVERIFY(save_as(solid(40, 30, red), path("still.gif")));
        QVERIFY(save_as(solid(8, 6, green), logo));
        const QByteArray before = testsupport::read_file(file);
        const int code = addwatermark(rule(logo, 1), file);
        QImageReader reader(file);
        // Has the reader go by the bytes and not by the name, as anim2.png holds a GIF. It must be
        // set before the format is asked for.
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), QByteArray("gif"));
        if (animated) {
            QCOMPARE(code, int(WM_FAILED));
            QCOMPARE(watermark_text(code), QStringLiteral("警告：水印处理失败"));
            QCOMPARE(testsupport::read_file(file), before);
            QCOMPARE(reader.imageCount(), 2);
        } else {
            QCOMPARE(code, int(WM_DONE));
            QCOMPARE(reader.imageCount(), 1);
            QString why;
            QVERIFY2(painted(reader.read(), QRect(0, 0, 8, 6), green, red, why), qPrintable(why));
        }
    }

    void gifTransparencyKept()
    {
        const QString file = path("clear.gif"), logo = path("tlogo.png");
        // The left half is see-through and the right half opaque red. Position 9 puts the logo at
        // 34, 14, wholly on the red half.
        QImage img = solid(40, 20, qRgba(0, 0, 0, 0));
        for (int y = 0; y < 20; ++y)
            for (int x = 20; x < 40; ++x)
                img.setPixel(x, y, red);
        QVERIFY(save_as(img, file));
        QVERIFY(save_as(solid(6, 6, qRgba(0, 255, 0, 200)), logo));
        QCOMPARE(addwatermark(rule(logo, 9), file), int(WM_DONE));
        const QImage out = loaded(file);
        QCOMPARE(qAlpha(out.pixel(0, 0)), 0);
        const QRgb mark = out.pixel(39, 19); // 200/255 green over red
        // The blend gives green 200 and red 255 - 200 = 55; the limits leave room for the palette
        // to shift them a little.
        QVERIFY2(qAlpha(mark) == 255 && qGreen(mark) > 180 && qRed(mark) < 80 && qBlue(mark) < 20,
                 qPrintable(QString::number(mark, 16)));
        QCOMPARE(out.pixel(21, 1), red);
    }

    void gifManyColours_data()
    {
        QTest::addColumn<int>("clearRows"); // rows of see-through pixels at the top
        QTest::newRow("opaque") << 0;
        QTest::newRow("with a see-through band") << 8;
    }
    void gifManyColours()
    {
        // More than 256 colours go through the median cut and stay close to the original.
        QFETCH(int, clearRows);
        const QString file = path("many.gif");
        // Red differs in every column and green in every row, so all 256 * 64 = 16384 pixels have
        // different colours, far beyond the 256 entries of a GIF palette.
        QImage src = gradient(256, 64);
        for (int y = 0; y < clearRows; ++y)
            for (int x = 0; x < src.width(); ++x)
                src.setPixel(x, y, qRgba(0, 0, 0, 0));
        QVERIFY(save_as(src, file));
        const QImage out = loaded(file);
        QCOMPARE(out.size(), src.size());
        for (int x = 0; x < src.width(); ++x) {
            QCOMPARE(qAlpha(out.pixel(x, 0)), clearRows ? 0 : 255);
            QCOMPARE(qAlpha(out.pixel(x, 63)), 255);
        }
        // See-through pixels have no meaningful colour, so the cleared rows are left out of the
        // measured error.
        const QRect opaque(0, clearRows, 256, 64 - clearRows);
        const int error = channel_error(src.copy(opaque), out.copy(opaque));
        QVERIFY2(error <= 10, qPrintable(QString::number(error)));
    }

    void jpeg2000Logo_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("box");
        QTest::newRow("JP2 file") << "logo.jp2" << true;
        QTest::newRow("codestream") << "logo.j2k" << false;
    }
    void jpeg2000Logo()
    {
        QFETCH(QString, name);
        QFETCH(bool, box);
        const QString image = path("forjp2.bmp"), logo = path(name);
        QVERIFY(save_as(solid(50, 40, white), image));
        // The logo's last row is see-through black. If its opacity were lost, row 9 of the image
        // would turn black instead of staying white, which is why the expected mark is 9 rows high
        // and not 10.
        QImage mark = solid(20, 10, red);
        for (int x = 0; x < 20; ++x)
            mark.setPixel(x, 9, qRgba(0, 0, 0, 0)); // a see-through last row
        QVERIFY(write_jpeg2000(mark, logo, box));
        QCOMPARE(addwatermark(rule(logo, 1), image), int(WM_DONE));
        QCOMPARE(image_format_of_data(testsupport::read_file(image)), ImageFormat::Bmp);
        QString why;
        QVERIFY2(painted(loaded(image), QRect(0, 0, 20, 9), red, white, why), qPrintable(why));
    }

    // A downloaded "image" of a few bytes whose header claims a picture of gigabytes: it is a
    // broken image, refused before its pixels are allocated, and stays as it came.
    void hugeImageRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("JPEG 2000 codestream named .jpg") << "j2k" << "bomb.jpg";
        QTest::newRow("JPEG 2000 codestream, many tiles") << "j2k-tiles" << "tiles.png";
        QTest::newRow("JPEG 2000 file named .gif") << "jp2" << "bomb.gif";
        QTest::newRow("BMP header") << "bmp" << "bomb.bmp";
    }
    void hugeImageRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        const QString file = path(name), logo = path("bomblogo.png");
        QVERIFY(save_as(solid(5, 5, red), logo));
        QByteArray bytes;
        if (kind.startsWith("j")) {
            // A real small picture whose size fields say 40000 x 40000 (the tile as large, or
            // the tiles as small as the picture was).
            QVERIFY(write_jpeg2000(gradient(16, 16), file, kind == "jp2"));
            bytes = testsupport::read_file(file);
            // FF 51 is the marker that opens the size segment of a JPEG 2000 codestream. In a JP2
            // file it comes after the boxes, so it is searched for instead of being taken at a
            // fixed offset.
            const qsizetype siz = bytes.indexOf(QByteArray("\xFF\x51", 2));
            QVERIFY(siz > 0);
            // JPEG 2000 stores numbers with the high byte first: 40000 is 0x9C40 and becomes 00 00
            // 9C 40.
            const auto put32 = [&bytes](qsizetype at, quint32 v) {
                for (int i = 0; i < 4; ++i)
                    bytes[at + i] = char(v >> (24 - 8 * i));
            };
            // Marker, segment length and capabilities take 2 bytes each, so the width starts at 6.
            // The two origin fields at 14 and 18 stay 0, and the tile size follows at 22.
            put32(siz + 6, 40000);  // Xsiz
            put32(siz + 10, 40000); // Ysiz
            // With the tiles left at 16 x 16 the header claims 2500 * 2500 = 6.25 million of them,
            // so a reader could run out of memory or time on the tile records alone.
            if (kind != "j2k-tiles") {
                put32(siz + 22, 40000); // XTsiz
                put32(siz + 26, 40000); // YTsiz
            }
        } else {
            QImage small = gradient(4, 4).convertToFormat(QImage::Format_RGB888);
            QVERIFY(image_encode(small, ImageFormat::Bmp, 0, bytes));
            // BMP stores the low byte first: 60000 is 0xEA60 and becomes 60 EA 00 00.
            const auto put32le = [&bytes](qsizetype at, quint32 v) {
                for (int i = 0; i < 4; ++i)
                    bytes[at + i] = char(v >> (8 * i));
            };
            // The 14-byte file header and the 4-byte length of the info header come before the
            // width, hence 18; the height follows at 22.
            put32le(18, 60000); // width
            put32le(22, 60000); // height
        }
        QVERIFY(testsupport::write_file(file, bytes));
        QElapsedTimer t;
        t.start();
        QCOMPARE(addwatermark(rule(logo, 1), file), int(WM_BADIMAGE));
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed()) + " ms"));
        QCOMPARE(testsupport::read_file(file), bytes);
        // The peak memory of the whole test stays far below what the claimed picture needs.
        struct rusage ru {};
        // Linux gives the peak in kilobytes, so the limit is 400 MB, while 40000 x 40000 pixels of
        // 4 bytes need 6.4 GB. The peak does not fall again, so earlier tests of this process
        // count too.
        getrusage(RUSAGE_SELF, &ru);
        QVERIFY2(ru.ru_maxrss < 400 * 1024, qPrintable(QString::number(ru.ru_maxrss) + " KB"));
    }
};

QTEST_MAIN(TstWatermark)
#include "tst_watermark.moc"
