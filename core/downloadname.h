#pragma once
#include <QString>

// Names for downloaded files, from the address or the reply's headers, and the addresses
// hidden in the special links of download managers.

// The last part of the address without its query, made file-safe; empty for a blank address.
QString url_filename(const QString &url);
// The extension of the address without its query, lower-cased; empty for a blank address.
QString url_fileextlc(const QString &url);
// url_filename, percent-decoded as UTF-8, made file-safe.
QString url_filename_dec(const QString &url);
// The name with a query or fragment removed from its extension ("a.jpg#x" gives "a.jpg").
QString url_fileext(const QString &name);
// The name the headers announce, or else the one of the address; empty when neither names a
// file (nothing, or dots and blanks only, which would name a folder).
QString http_filename(const QString &headers, const QString &url);
// The file name that Content-Disposition announces ("filename=", or "filename*=" with its
// charset), decoded and made file-safe; empty when there is none.  Headers read in the ANSI
// code page: a name whose characters are really UTF-8 bytes is repaired.  Headers read byte for
// byte (as the transfer client gives them): a name of raw bytes is read in the charset's code
// page (UTF-8 without one) when they are valid there, else in the ANSI code page.
QString header_filename(const QString &headers);
// The address inside a thunder://, flashget:// or qqdl:// link; other addresses unchanged.
// A link whose content lacks its frame gives an empty address.
QString dlurl_decode(const QString &url);
