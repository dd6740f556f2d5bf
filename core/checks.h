#pragma once
#include "core/records.h"

// Completeness checks of a plan and its rules before they run.  Each check replaces
// the record's errmsg with a ready message when it finds a fault and answers a code,
// 0 meaning good (the middle rule answers true for a fault).  None of them throws.

// 0 usable, 1 not loaded.
int plan_check(TRDataPlan &plan);
// 0 complete; 1 not found, 2 no list URLs, 3 no list analysis rule, 4 no collection
// pages, 5 a faulty collection page level.
int cjrule_check(TRDataCj &rule, const QString &planname);
// true when the rule is missing.
bool keyrule_check(TRDataKey &rule, const QString &planname);
// 0 complete; 1 not found, 2 no publish URL, 3 no title parameter, 4 replies without
// a reply URL.
int postrule_check(TRDataPost &rule, const QString &planname);
// One collection page level (1-based, first level first):
// 0 items and a link rule; 1 items, no link rule, deepest level; 2 a link rule, no
// items, above the deepest level; 3 neither; 4 items, no link rule, above the deepest
// level; 5 a link rule, no items, deepest level; 6 no such level.
int cjpage_check(TRDataCj &rule, int level);
// Every level from the deepest up gives 0, 1 or 2.
bool cjpages_check(TRDataCj &rule);
// The accounts of the queue are sent only when both the user and the password parameter
// are named: a queue with a name missing is never sent, and the site only answers that the
// login failed.  The warning that says which name is missing; empty when nothing is lost.
QString postaccount_warning(const QString &puser, const QString &ppsw, const QString &userlist);
// An account line of userlist split at its first "=": user, and the password when both are there.
QStringList account_split(const QString &line);
