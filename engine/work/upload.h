#pragma once
#include "core/article.h"

// Sending an article's downloaded files to the publishing rule's file server, over the main
// window's two long-lived clients (uploadftp, uploadsftp).  The main window's upload step calls
// upload_files.

// True when nothing had to be sent or everything was sent; chooses FTP(S) or SFTP and frees the
// client of the other protocol.
bool upload_files(TRDataFile &file, TRDataPlan &plan);
// One protocol each; false when a file could not be sent (or, with forcepost, on a setting that
// cannot be used).
bool ftpupload(TRDataFile &file, TRDataPlan &plan);
bool sftpupload(TRDataFile &file, TRDataPlan &plan);
