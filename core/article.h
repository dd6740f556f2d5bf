#pragma once
#include "core/records.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The fixed data items and the values known at the list stage, by the names that the
// editors, the tag language and the engine use.
inline const QStringList itemnames = {
    QStringLiteral("标题"),      QStringLiteral("正文"),      QStringLiteral("缩略图"),
    QStringLiteral("文章网址"),  QStringLiteral("列表网址"),  QStringLiteral("附加信息1"),
    QStringLiteral("附加信息2"), QStringLiteral("附加信息3"),
};

// One data item of an article: its rule and the options of its item flag list.
struct TRParaItem {
    QString title;       // item name
    QString value;       // the extracted value
    QString rule;        // extraction rule
    bool isglobal = false;
    bool isdown = false;
    bool isurl = false;
    bool isfake = false;
    bool issp = false;
    QString extname;
    bool istotrim = false;
    bool isnonull = false;
    bool isdecode = false;
    QString zlgroup;     // cleanup group run before the other processing; empty: none
    QString hzlgroup;    // cleanup group run after it
    QString splitcode;   // replaces "#-0-#" between several file URLs when publishing
    int pageindex = 0;   // collection page level that holds the item, 0 none
    bool noreferer = false;
    int cutlen = 0;
    bool istopy = false;
    int charcase = 0;    // 0 keep, 1 lower case, 2 upper case
};

// One publishing field.
struct TRpostpara {
    QString name;  // parameter name
    QString rule;  // value template
    QString value;
};

// An article on its way through the work: its row of table list, its plan's three
// rules, its collection pages, data items and publishing fields.
struct TRDataFile {
    bool have = false;
    int errflag = 0;
    QString errmsg;
    qint64 id = 0;   // the row's id: a long-lived table's ids pass the 32-bit range
    int planid = 0;
    int cid = 0;
    QString listlink;
    QString listtitle;   // the title as found in the list
    QString title;       // the working title
    QString link;
    QString litpic;
    QString listparas;   // section list of 附加信息1..3
    QDateTime posttime;
    QStringList Htmls;     // page source of each collection page level; index 0 empty
    QStringList HtmlsLink; // URL of each level's page; index 0 the list page
    QList<TRParaItem> userparas;
    QList<TRpostpara> postparas;
    int subpageindex = -1; // 1-based level that carries the paging, -1 none
    QString savepath;
    QString subuppath;
    QString upfiles;
    TRDataCj datacj;
    TRDataKey datakey;
    TRDataPost datapost;
};

// Builds the article record from its id and loads and checks its plan and rules;
// `have` tells whether the article may be processed and `errmsg` why not.  Sets
// articledelay to the plan's lower delay.
void article_load(TRDataFile &file, TRDataPlan &plan, const QString &id);
// Builds the data items and the publishing fields from the loaded rules.
void article_items(TRDataFile &file, const QStringList &names);
// Reads an item flag list (one line of fields separated by ",") into the options of a
// data item; fields the list is too short for keep their defaults.
void itemflags_read(const QString &flags, TRParaItem &item);
// The fields of an item flag list.  The separator (field 10) is free text written between
// double quotes, so a comma inside its quotes belongs to it; a field that opens a quote and
// never closes it is read as plain fields.
QStringList itemflags_fields(const QString &flags);
// The item flag list of a data item's options, which itemflags_read reads back.
QString itemflags_write(const TRParaItem &item);
// The separator field (10) as written: the text between double quotes, as lists have always
// held it; a separator that would not read back from there (a quote, a line break, a block
// marker, or the words 0 and -1, which stand for none) as the percent codes of its UTF-8 bytes.
QString itemflags_splitcode_field(const QString &splitcode);
// The separator that a field 10 holds, in either form.
QString itemflags_splitcode(const QString &field);
