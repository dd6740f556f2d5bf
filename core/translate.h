#pragma once
#include <QString>

struct TRDataPost;

// Translation of data items and publishing fields before an article is posted: two online
// services reached by a form post (A and B), and the local conversion between simplified and
// traditional Chinese script.
//
// The services' addresses are settings of "Wordharvest.ini", section [translate], keys
// "serviceA" and "serviceB"; a missing or empty key takes the built-in address.

// Translates text from source to target language by transmod: 0 service A, 1 service B,
// 3 local conversion ("zh-CN" and "zh-TW" only).  result is the translation on
// success.  Nothing is done (result is the text, true) when a language is empty.  A service
// that fails, is stopped or answers nothing usable leaves result empty, so that the value's own
// checks fail the article; a text that cannot be encoded for the services, or a language pair
// that cannot be converted locally, keeps result as the text.  Every failure logs
// "状态：翻译失败" and answers false.  codepage is the publishing rule's code page, in which the
// text is form-encoded for the services (UTF-8 for 0).
bool trans_text(int transmod, const QString &source, const QString &target, QString &result, const QString &text,
                int accessdelay, int codepage);

// Translates value in place as the publishing rule says (its mode, languages and code page);
// accessdelay is the collection rule's.  value becomes the translation, or empty after any
// failure (a service, the encoding, the local conversion), which answers false: the caller fails
// the article.
bool trans_post(const TRDataPost &rule, int accessdelay, QString &value);

// Local conversions (no request); the result has the length of the text.  False, with the
// text as result, when OpenCC or its dictionaries cannot be loaded.
bool totraditional(const QString &text, QString &result);
bool tosimplified(const QString &text, QString &result);
// The OpenCC configurations of the two directions (names in OpenCC's data folder, or paths);
// "s2t.json" and "t2s.json" unless set.  Lets a broken installation be reproduced.
void trans_setscriptconfigs(const QString &s2t, const QString &t2s);

// Service B's name of a language pair: "zh-CN" to "en" is "ZH_CN2EN".
QString trans_typeb(const QString &source, const QString &target);

// The services themselves; text is already form-encoded.  True with the cut translation in
// result; false (result empty) when Stop was requested or the service did not answer (no reply, or
// one with an error status).
bool trans_service_a(const QString &source, const QString &target, const QString &text, QString &result,
                     int accessdelay);
bool trans_service_b(const QString &type, const QString &text, QString &result, int accessdelay);

// The translation cut out of an answer of service A, or of service B by the template
// (`transruleyd`, "<%content%>" marking the text).
QString trans_cut_a(const QString &answer);
QString trans_cut_b(const QString &answer, const QString &templ);

// The configured addresses of the two services.
QString trans_endpoint_a();
QString trans_endpoint_b();
