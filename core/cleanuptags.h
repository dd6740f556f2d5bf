#pragma once
#include <QString>

// Tags of cleanup rules: wildcards, captured item data with back-references, random values,
// the not-equal filter, the empty-value rule and insertion at random places.

// Whether one of the space-separated keywords occurs in the text (A-Z compared without case);
// "<%space%>" inside a keyword stands for a space.
bool keyword_any(const QString &text, const QString &keywords);
// Every "<%var%>" (any case) becomes "[\s\S]*?".
QString tag_var(const QString &text);
// An item rule made into a pattern: literal text, "<%var%>" any run, "<%content%>" captured.
void content_pattern(QString &text);
