#pragma once
#include "core/regex.h"
#include <QString>
#include <QStringList>
#include <functional>

struct TRDataFile;
struct TRDataPlan;
class JsonValue;

// The entries of one list run, one line per entry at the same index in each list.
struct TListItems {
    QStringList urls;    // article addresses
    QStringList paras;   // extra information: the blocks 附加信息1..3
    QStringList litpics; // thumbnails
    QStringList titles;
    qsizetype size() const { return urls.size(); }
};

// An entry between the levels of a multi-level walk.
struct TListRecord {
    QString link;
    QString title;
    QString litpic;
    QString para1;
    QString para2;
    QString para3;
};

// The next list URL of the rule into file.listlink; the rule's lines rotate in
// file.datacj.Urllist with the advanced line at the end.  They are stored (storelisturls) by
// the list run once the page's turn is over (its fetch failed, or its entries are stored); a
// line that gives no address is stored at once.
void getlisturl(TRDataFile &file);
// Stores the rule's list URLs (file.datacj.Urllist) into the rule.
void storelisturls(const TRDataFile &file);
// The list page of file.listlink (empty on failure).  False when a stop cut the fetch off.
bool getlisthtml(TRDataFile &file, QString &html);
// A lower-level list page found on the page at referer.
void getsublisthtml(TRDataFile &file, const QString &referer, const QString &url, QString &html);
// The list area of a list page.
void getlistrange(const TRDataFile &file, const QString &html, QString &area);
// The list area of a page by an area rule ("<%content%>" marks the area); blank rule: the page.
// limited, when given, tells whether the search stopped at the engine's limits.
QString listarea_cut(const QString &rule, const QString &html, bool *limited = nullptr);
// Single-level entries of the list area: 1 when entries were analysed, 0 on failure.  html is
// the whole list page, whose base element (if any) the links are resolved against.  Only
// entries whose address can be fetched are kept (no "javascript:", "mailto:" ...), and the
// entries of a local list page only with a local address.
int getlistitems(TRDataFile &file, const QString &area, TListItems &items, const QString &html = QString());
// The matches of a list page turned into entries; html as for getlistitems.
void parselistitem(TRDataFile &file, const Tregpara &rows, TListItems &items, const QString &html = QString());
// The rule's list page as the first level of a multi-level walk, then the walk.
int getmlistitems(TRDataFile &file, const QString &area, TListItems &items, const QString &html = QString());
// The walk from one level down: each record of the level above followed through this level and
// the ones below it before the next record; the answer of the last record's walk.
bool getmlistpage(TRDataFile &file, const JsonValue &levels, const QList<TListRecord> &records, TListItems &items,
                  const QString &referer, int level);
// Duplicate test and insert of the entries (last first) in one transaction; true when there
// were entries to look at.
bool savelist(const TRDataFile &file, const TRDataPlan &plan, const TListItems &items);

// The keyword test: true when lines is empty or one of its non-blank lines occurs in text.
bool matchanyline(const QString &lines, const QString &text);
// The sensitive-word test: the first non-blank line of lines occurring in text (untrimmed).
bool findline(const QString &lines, const QString &text, QString &line);
