#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>

// Loading and saving of image files for watermarks and their preview: JPEG, PNG, BMP and
// GIF through Qt (GIF output through giflib, since Qt writes no GIF) and JPEG 2000 input
// through OpenJPEG.

enum class ImageFormat { Unknown, Jpeg, Png, Bmp, Gif, Jpeg2000 };

// The format named by the file's extension (any case): jpg, jpeg, jpe, jfif; png; bmp;
// gif; jp2, j2k, j2c, jpc.  Unknown for anything else.
ImageFormat image_format_of_name(const QString &path);
// The format that the bytes themselves show, whatever the file is called.
ImageFormat image_format_of_data(const QByteArray &data);

// Loads an image file of any of the formats above as 32-bit ARGB (not premultiplied); a
// GIF gives its first frame.  The format is taken from the content.  False, with image
// null, when the file is missing or cannot be decoded.
bool image_load(const QString &path, QImage &image);
bool image_decode(const QByteArray &data, QImage &image);

// The quality 1 .. 100 with which a JPEG was most likely written, estimated from its
// quantisation tables against the standard tables scaled by quality; 0 when the data is
// no JPEG or holds no table.
int jpeg_quality(const QByteArray &data);
int jpeg_quality_file(const QString &path);

// Encodes the image in the given format; JPEG at the given quality (1 .. 100), GIF with at
// most 256 colours and the transparency kept.  False for Unknown and JPEG 2000.
bool image_encode(const QImage &image, ImageFormat format, int quality, QByteArray &data);
// Saves the image over the file in the format of its extension (or, for an unknown
// extension, of the file's present content).  The file is replaced only when the whole new
// content could be written.
bool image_save(const QImage &image, const QString &path, int quality);

// GIF output (giflib): palette of the image's own colours when they are few enough,
// otherwise a median-cut palette; pixels with alpha below 128 become the transparent
// colour.
bool gif_encode(const QImage &image, QByteArray &data);
// JPEG 2000 input (OpenJPEG), JP2 file or bare codestream.
bool jp2_decode(const QByteArray &data, QImage &image);
