#pragma once
#include "core/article.h"

// Article status codes kept in list.errflag.
enum ArticleStatus {
    st_normal = 0,
    st_duplicate = 1,
    st_fetchfailed = 2,
    st_titlefailed = 3,
    st_checkfailed = 4,
    st_pagingfailed = 5,
    st_itemsfailed = 6,
    st_downloadfailed = 7,
    st_uploadfailed = 8,
    st_postfailed = 9,
    st_replyfailed = 10,
};

// Fetches the article's chain of collection pages into Htmls and HtmlsLink; false when the
// article must be given up.  A lower page whose link is missing ends the chain with a warning.
bool getfilepages(TRDataFile &file);
// The id of the first unprocessed row of the current plan; empty when there is none, or when
// no plan is current.
QString first_unprocessed();
// The same for the given plan.
QString first_unprocessed(const QString &planid);
// Deletes what was downloaded for the article and the leftover partial downloads.
void delfiles(TRDataFile &file);
// The published article's row: status 0, published, processed, processing time now; then the
// cookies its collection rule and (simulated web publishing only) its publishing rule learned.
// False when the row could not be written: automatic mode has stopped, the failure is in the work
// log, and the row is not taken again in this run (retry_marks writes it later).
bool markposted(const TRDataFile &file, const TRDataPlan &plan);
// Writes the statuses that the article database refused earlier in this run (each step begins
// with it), stopping at the first refusal, which was said when the status was first refused;
// true when none is left.  A row whose status is still waiting is not processed again.
bool retry_marks();
// The rows whose status is still waiting to be written.
QList<qint64> unmarked_rows();
