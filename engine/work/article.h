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
// Deletes what was downloaded for the article and the leftover partial downloads.
void delfiles(TRDataFile &file);
// The published article's row: status 0, published, processed, processing time now; then the
// cookies its collection rule and (simulated web publishing only) its publishing rule learned.
void markposted(const TRDataFile &file, const TRDataPlan &plan);
