#pragma once
#include <QByteArray>
#include <QString>

// Extensions for downloaded files whose address names none.

// The extension (".jpg") for the reply's Content-Type; empty when the type is not listed.
QString mime_fileext(const QString &headers);
// The extension for a known file signature at the start of the bytes (JPEG, BMP, GIF, PCX,
// PNG, PSD, TIFF, RAR); empty otherwise and for four bytes or fewer.
QString bytes_fileext(const QByteArray &bytes);
