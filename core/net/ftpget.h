#pragma once
#include <QString>

// Downloads the file named by an ftp:// or ftps:// address into folder: 0 failed, 1 stored,
// 2 skipped because an identical file exists.  filename is the caller's name on entry and the
// stored name on return; nametype and samemod as for the HTTP downloads.
int FtpGetFile(QString &filename, const QString &url, const QString &folder, int nametype, int samemod);
