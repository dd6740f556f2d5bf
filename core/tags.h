#pragma once
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The tag language: section blocks, data tags "<[name]>", time tags "<[time=FORMAT]>", the
// tag builder and the syntax check of the editors.

// --- Marks shared by rules and collected values -------------------------------------

// Where a page template takes the address (or part of it) found on the page before.
inline const QString kFileid = QStringLiteral("<%fileid%>");
// Between the values one item collected on the pages of an article.
inline const QString kPageSep = QStringLiteral("#-0-#");
// Between the versions of a value.
inline const QString kVersionSep = QStringLiteral("#-^-#");
// A line break inside a value that must stay on one line.
inline const QString kBr = QStringLiteral("<%br%>");
// Where a rule marks the area of the page it takes.
inline const QString kAreaMark = QStringLiteral("<%content%>");

// --- Sections: "<@name@>value<@/name@>" ----------------------------------------------

// The value of the first block of that name (case ignored, the name matched literally).
QString section_get(const QString &name, const QString &text);
// The name of the first "<@..@>" marker.
QString section_name(const QString &text);
// The names and values of a section list (blocks separated by nothing or line breaks only).
void sections_split(const QString &text, QStringList &names, QStringList &values);
// Every block of that name removed: each stretch from "<@name@>" to the first following
// "<@/name@>", both markers included (case ignored, the name matched literally).
QString section_remove(const QString &name, const QString &text);
// How the editors save one entry of a named list: the text trimmed, every block of the old
// and of the new name removed, the rest trimmed, then a line break and the block
// "<@newname@>value<@/newname@>" appended.  One block per name, the last saved at the end.
QString section_replace(const QString &text, const QString &oldname, const QString &newname,
                        const QString &value);

// --- Data tags -----------------------------------------------------------------------

// What the data tags read from an article.
struct TTagData {
    QString listlink;  // list page address
    QString link;      // article address
    QString listtitle; // title as found in the list
    QString litpic;    // thumbnail
    QString listparas; // section list of "附加信息1" .. "附加信息3"
    QList<QPair<QString, QString>> items; // data items: name, value
};

// Any article record with those fields and its data items in userparas (title, value).
template <class Article>
TTagData tag_data(const Article &a)
{
    TTagData d{a.listlink, a.link, a.listtitle, a.litpic, a.listparas, {}};
    for (const auto &p : a.userparas)
        d.items.append({p.title, p.value});
    return d;
}

// Mode "zl": the list-stage tags (列表网址, 文章网址, 标题, 缩略图, 附加信息1..3); mode "para":
// every data item's whole value.  Any case; other modes do nothing.
void tag_datafields(const TTagData &article, QString &text, const QString &mode);
template <class Article>
void tag_datafields(const Article &article, QString &text, const QString &mode)
{
    if (text.contains(QLatin1String("<[")))
        tag_datafields(tag_data(article), text, mode);
}
// The data items' tags with page and version handling: the last version ("#-^-#") of the
// value, and of a value collected over pages ("#-0-#") the page of index pageindex.
QString tag_dataitems(const TTagData &article, const QString &text, int pageindex);
template <class Article>
QString tag_dataitems(const Article &article, const QString &text, int pageindex)
{
    return text.contains(QLatin1String("<[")) ? tag_dataitems(tag_data(article), text, pageindex) : text;
}
// Every "#-0-#" and "#-^-#" removed.
QString sep_strip(const QString &text);

// --- Time tags -------------------------------------------------------------------------

// Every "<[time=FORMAT]>" replaced by time_format of its trimmed format.
QString tag_time(const QString &text, const QDateTime &when);
// The placeholders u, yyyy, yy, y, mm, m, dd, d, hh, h, ii, i, ss, s, YYYY, YY, Y, M, D, H, I,
// S, W, w replaced in that order, each with its exact case.
QString time_format(const QString &format, const QDateTime &when);

// --- Builder and check -----------------------------------------------------------------

// The trimmed value wrapped as a tag of the kind "data", "time", "noeq", "random",
// "randompos", "step" or "steploop"; a blank value clears the tag; another kind leaves it.
void tag_make(const QString &value, const QString &kind, QString &tag);

// The first fault of a template: X its 1-based position (0 none), Y its length, Msg a text
// that the editor appends to its message.
struct TPosMsg {
    int X = 0;
    int Y = 0;
    QString Msg;
};
// Types: 0 list and page templates, 1 find texts of cleanup rules, 2 publishing field values,
// 3 automatic list URLs.
TPosMsg template_check(const QString &text, int type);
