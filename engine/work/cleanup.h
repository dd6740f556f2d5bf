#pragma once
#include <QString>

struct TRDataFile;

// Cleanup groups: named, ordered find-and-replace rows kept in a collection rule's
// `zhengliitem` (a section list, one block per group).  A group body is "<%~%>" followed
// by find "<%=%>" replacement "<%~%>" for every row.  Besides the cleanup-rule tags a find
// knows "<%crlf%>" (a run of line breaks), "<%blank%>" (a run of spaces, tabs, vertical
// bars and ideographic spaces), "<%null%>" or an empty find (a default for an empty
// value) and "<%br%>" (a line break, also in the replacement).

// Applies the group named groupname to value, resolving the article's data tags.
void applyzl(const QString &groups, const QString &value, const QString &groupname, QString &result,
             const TRDataFile &file);
// The same without an article (the rule editor's step tests): data tags are removed.
void applyzl2(const QString &groups, const QString &value, const QString &groupname, QString &result);
