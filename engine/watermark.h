#pragma once
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

struct TRDataKey;
struct TRDataFile;

// The watermark that the downloads put on each saved image: the middle rule's logo,
// placed at one of nine positions (or at random), with the rule's opacity, only on images
// big enough for it.

// The middle rule's watermark settings, under the rule's own field names.
struct TWatermark {
    bool imgmark = false;      // watermarks wanted
    QString imgmarkfilename;   // the logo file
    int imgwz = 0;             // position 1 .. 9 (any other value: centre)
    bool imgwzrandom = false;  // a random position 0 .. 9 instead
    int imgalpha = 0;          // the logo's opacity 0 .. 255
    float logow = 0;           // smallest image size, as factors of the logo's size
    float logoh = 0;
};

// Results of addwatermark; the downloads log the text of any result above 0.
enum WatermarkResult {
    WM_DONE = 0,      // done, or not wanted
    WM_NOPARAMS = 1,  // no logo given
    WM_NOIMAGE = 2,   // the image file is missing
    WM_NOLOGO = 3,    // the logo file is missing
    WM_BADIMAGE = 4,  // the image cannot be read
    WM_BADLOGO = 5,   // the logo cannot be read
    WM_FAILED = 6,    // merging failed
};
// The warning of a result; empty for 0 and unknown results.
QString watermark_text(int code);

// The logo's top-left corner on the image for a position 1 .. 9 (left to right, top to
// bottom; anything else is the centre).  May be negative when the logo is the larger.
QPoint watermark_offset(int position, const QSize &image, const QSize &logo);
// Whether the image is at least logow times as wide and logoh times as high as the logo
// (each product cut to a whole number).
bool watermark_fits(const QSize &image, const QSize &logo, float logow, float logoh);
// Draws the logo on the image at the offset with the opacity (0 .. 255); whatever sticks
// out is cut off.  False when the image cannot be painted on.
bool watermark_merge(QImage &image, const QImage &logo, const QPoint &at, int opacity);

// Puts the watermark on the image file and saves it over the file in its own format (a
// JPEG with the quality it had).  The random position is drawn from the program's random
// source.  Answers a WatermarkResult.
int addwatermark(const TWatermark &rule, const QString &imagepath);
// The same with the watermark settings of a middle rule, or of an article's middle rule.
TWatermark watermark_of(const TRDataKey &rule);
int addwatermark(const TRDataKey &rule, const QString &imagepath);
int addwatermark(const TRDataFile &file, const QString &imagepath);
