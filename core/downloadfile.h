#pragma once
#include <QFile>
#include <QString>

// The files a download writes into its folder: the partial file (the caller's name and "._tmp")
// that an interrupted attempt leaves for the next one to continue, the record of where its bytes
// came from, and the finished file put in place under its name.  Nothing is ever written through
// a symbolic link: a link that stands where a file goes is replaced, its target left alone.

// Where the bytes of a partial file came from: the address (kept as a digest, so that no
// password of an address lies in the folder), the size of the whole file as the server announced
// it (-1 unknown) and the server's validator (an ETag, a Last-Modified date, an FTP modification
// time; empty when it offered none).
struct PartOrigin {
    QString source;
    qint64 size = -1;
    QString validator;
};

// The digest of an address as PartOrigin keeps it.
QString part_source(const QString &url);
// folder + name + "._tmp".
QString part_path(const QString &folder, const QString &name);
// The record of a partial file; false when it has none (bytes of unknown origin).
bool part_origin(const QString &part, PartOrigin &origin);
// Records the origin of the bytes of the partial file.
void part_record(const QString &part, const PartOrigin &origin);
// The partial file and its record removed (errors ignored).
void part_remove(const QString &part);
// Opens the partial file for reading and writing, never through a link: a link or any other
// entry that is no plain file in its place is removed first.  With keep its bytes stay (to be
// continued), otherwise it is emptied.  False, with the failure noted (download_storefailed),
// when the file cannot be made or opened.
bool part_open(QFile &f, const QString &part, bool keep);
// The complete partial file takes the place of target in one step, replacing whatever entry
// stands there (a link itself, never the link's target).  False, with the failure noted, when it
// cannot.
bool part_place(const QString &part, const QString &target);

// The entry exists and is a plain file (a link is none, whatever it points at).
bool download_isfile(const QString &path);
// The name when no entry of the folder takes it, else the name with "_1", "_2" ... before its
// extension, the first that is free.
QString download_freename(const QString &folder, const QString &name);

// The folder of the last download that could not store its file, empty when none failed since
// download_storeclear.
QString download_storefailed();
void download_storeclear();
