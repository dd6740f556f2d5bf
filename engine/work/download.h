#pragma once
#include "core/article.h"
#include <QList>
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
};

// Downloads every file an article references, renames and re-references them, watermarks images.
// False when a download failed without the plan's forcepost, or the folder cannot be made.
bool downfiles(TRDataFile &file, TRDataPlan &plan);

// The finders.  False only when a download failed and forcepost is off; a stop answers true.
// localpage: the item's page came from a local file, so drive paths in it may be copied; a
// page from the web never makes the program read local files.
bool downbyext(TRDataFile &file, TRDataPlan &plan, const QString &referer, TDownLists &lists, QString &value,
               const QString &stamp, bool localpage);
bool downbysign(TRDataFile &file, TRDataPlan &plan, const QString &referer, TDownLists &lists, QString &value,
                const QString &stamp, bool localpage);
bool downurlitem(TRDataFile &file, TRDataPlan &plan, const QString &referer, TDownLists &lists, QString &value,
                 const QString &extname, const QString &stamp, bool localpage);
