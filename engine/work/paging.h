#pragma once
#include "core/article.h"
#include <QStringList>

// The further pages of an article.  The collection rule's subpageflag chooses the mode: 1 the
// page links are collected from the pages themselves, 2 the addresses are counted with
// "<%step%>" in a template.  Every item marked as paged gets each further page's value
// appended after "#-^-#" "#-0-#" (only "#-^-#" while it is still empty).

// Runs the paging of the article; false on a configuration error or a stop.  Paging never
// fails the article.
bool getsubpages(TRDataFile &file);
// Mode 1: appends the page links found on page (no address twice, case ignored).
void getpagelinks(TRDataFile &file, const QString &page, QStringList &addresses);
// Fetches one further page; empty when it could not be had.
void getpagehtml(TRDataFile &file, const QString &address, const QString &referer, QString &page);
// Mode 2: appends the counted addresses.
void getpageurls(TRDataFile &file, QStringList &addresses);
