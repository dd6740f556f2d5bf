#pragma once
#include <QString>

// Tags of cleanup rules: wildcards, captured item data with back-references, random values,
// the not-equal filter, the empty-value rule and insertion at random places.

// Whether one of the space-separated keywords occurs in the text (A-Z compared without case);
// "<%space%>" inside a keyword stands for a space.
bool keyword_any(const QString &text, const QString &keywords);
// Every "<%var%>" (any case) becomes "[\s\S]*?".
QString tag_var(const QString &text);
// A rule text made into a pattern: literal text, "<%var%>" any run, and every occurrence of tag
// (any case), or only the first, a captured run.
QString rule_pattern(const QString &rule, const QString &tag, bool every = true);
// An item rule made into a pattern: literal text, "<%var%>" any run, "<%content%>" captured.
void content_pattern(QString &text);
// Every "<%r=form%>" replaced by a value drawn from its form: one entry of a comma list, a
// whole number or a character of a range "a-b" (ends included, either order), or the text as
// written.  Each tag draws on its own.
QString tag_random(const QString &text);
// For index 0..8 every occurrence of the tag (any case) in the replacement becomes "$1".."$9".
void tag_backref(const QString &tag, int index, QString &replacement);
// Item-data tags of the find become capture groups, those of the replacement back-references
// by their order in the find; a "$" the author wrote is kept as the marker "#$#".
void tag_itemdata(QString &find, QString &replacement);
// The rule for an empty value (see the cleanup groups).
void tag_nullvar(const QString &find, const QString &replacement, QString &value);
// The not-equal filter "<%eq!=list%>": the value stays when it equals an entry or lies in a
// range of the list, else the replacement takes its place.
QString tag_noteq(const QString &value, const QString &find, const QString &replacement);
// One prepared rule applied to a value: every match replaced; with "<%p=N%>" beside a pattern
// N random matches; with "<%p=N%>" alone the replacement inserted at N random places outside
// tags and numbers.  A find that does not compile leaves the value as it was.
QString tag_apply(const QString &value, const QString &find, const QString &replacement);
// Every tag left standing ("<%...%>") and every data tag ("<[...]>") removed from the value.
void tag_leftovers_remove(QString &value);
