#pragma once
#include "core/article.h"
#include <QHash>
#include <QList>
#include <QSet>
#include <QPair>
#include <QString>
#include <QStringList>

// What the finders of one article share: every address taken up (a failed one blanked),
// the addresses that failed under forcepost, the public addresses of the saved files, and
// per saved file its lower-cased source address and public address.
struct TDownLists {
    QStringList seen;
    QStringList failed;
    QStringList saved;
    QList<QPair<QString, QString>> pairs;
    // Lookups of the lists above, kept with them by the finders (a page may hold thousands of
    // files, and a search of a whole list for each would hold the window): the case-folded
    // addresses of seen and failed, where each stands in seen, and the saved public addresses.
    QSet<QString> taken;
    QHash<QString, qsizetype> seenat;
    QSet<QString> savedset;
};

// Downloads every file an article references, renames and re-references them, watermarks images.
// False when a download failed without the plan's forcepost, or the folder cannot be made.
bool downfiles(TRDataFile &file, TRDataPlan &plan);

// A sub-folder template (the plan's for the downloads, the publishing rule's for the upload)
// with its time tags (at the article's posttime) and data tags resolved: its parts joined by
// "/", empty parts and parts of dots dropped, without a leading or trailing "/".  The downloads
// and the upload take it from here alike, so the files go up where their addresses say.
QString subfolder_resolve(const TRDataFile &file, const QString &templ);

// The finders.  False only when a download failed and forcepost is off; a stop answers true.
// localpage: the item's page came from a local file, so drive paths in it may be copied; a
// page from the web never makes the program read local files.
bool downbyext(TRDataFile &file, TRDataPlan &plan, const QString &referer, TDownLists &lists, QString &value,
               const QString &stamp, bool localpage);
bool downbysign(TRDataFile &file, TRDataPlan &plan, const QString &referer, TDownLists &lists, QString &value,
                const QString &stamp, bool localpage);
bool downurlitem(TRDataFile &file, TRDataPlan &plan, const QString &referer, TDownLists &lists, QString &value,
                 const QString &extname, const QString &stamp, bool localpage);

// The references of an item value once its files are handled.
// Every source address of pairs (source, public address) in value replaced by its public
// address, in any case; a longer source is taken before one that begins it.
QString refs_rewrite(const QString &value, const QList<QPair<QString, QString>> &pairs);
// Every img or embed tag that names one of the failed addresses in one of the attributes attrs
// (names joined by "|") removed from an HTML value.
QString failedtags_drop(const QString &value, const QStringList &failed, const QString &attrs);
// The entries of a URL item value (between "#-0-#" and line breaks) that are one of the failed
// addresses, in any case, emptied.
QString failedentries_drop(const QString &value, const QStringList &failed);
