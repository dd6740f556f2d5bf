#pragma once
#include "core/entities.h"
#include "core/hashtext.h"
#include "core/version.h"
#include <QString>
#include <QStringList>

// Small routines on texts shared by the whole program.  Positions are 1-based, 0 meaning
// "not found".  Nothing here logs or throws; everything is reentrant.

// --- Search and case ---------------------------------------------------------------

// Position of sub in text; without casesensitive only the letters A-Z are lowered before
// comparing (other letters keep their case).  0 when absent or when sub is empty.  This is
// the test behind every "does the text hold this tag or keyword" check.
int posci(const QString &sub, const QString &text, bool casesensitive = false);
// The text with the letters A-Z lowered, as posci compares them.
QString lowered_az(const QString &s);
// Every occurrence of find replaced, left to right; inserted text is never searched again.
QString replaceall(const QString &text, const QString &find, const QString &replacement);
// The same ignoring case by the simple (one character to one character) Unicode lower-case
// mapping, so that positions in the lowered texts are positions in the originals.
QString replaceallci(const QString &text, const QString &find, const QString &replacement);
// Simple lower-case mapping, code point by code point (a surrogate pair maps to a pair), so
// the length never changes and positions in the result are positions in the text.
QString lowered_simple(const QString &s);
// Every U+0000 removed.
QString stripnul(const QString &text);

// --- Line breaks -------------------------------------------------------------------

// The line break of stored texts.
inline const QString kCrlf = QStringLiteral("\r\n");
// Stored texts break lines with CR LF; an edit box gives and takes LF.  Every line break
// (CR LF, a lone LF or a lone CR) becomes one LF ...
QString to_lf(const QString &text);
// ... or one CR LF, so a text already in CR LF comes back unchanged and no break is doubled.
QString to_crlf(const QString &text);
// Number of non-overlapping occurrences of sub; without casesensitive only A-Z are lowered.
int countsub(const QString &sub, const QString &text, bool casesensitive = false);
// The parts between the delimiters.  An empty text gives no part, and a text ending with the
// delimiter gives no empty last part, even when empty parts are kept.
void splitlist(const QString &text, const QString &delimiter, QStringList &list, bool dropempty);
QStringList splitlist(const QString &text, const QString &delimiter, bool dropempty);

// --- Trimming and spaces -----------------------------------------------------------

// Characters up to the space (codes 0 to 32) removed at both ends.
QString trim32(const QString &text);
// True when the text is empty after trim32.
bool is_blank(const QString &text);
// Codes 0 to 32 and the ideographic space U+3000 removed at both ends.
QString trimwide(const QString &text);
// Every run of white space becomes one space; U+3000 and "&nbsp;" (any case) become spaces.
QString space_norm(const QString &text);

// --- Numbers and lists -------------------------------------------------------------

// s read as a whole number into v; false when it is none or out of range.  With digits_only
// only the digits 0-9 count (no sign, no spaces: version parts); without it a sign and
// surrounding spaces are taken as well (the bounds of a random range).
bool whole_number(const QString &s, qint64 &v, bool digits_only);
// The ceiling of x: its integer part, plus 1 when the fractional part is above 0.
qint64 ceil_int(double x);
// A list of more than one entry read as integers (0 for anything else), sorted ascending
// and written back as decimal texts.
void intlist_sort(QStringList &list);
// Appends length div size + 1 pieces of size characters, the last holding the rest (which
// may be empty).  Nothing happens when size is not positive.
void chunklist(const QString &text, int size, QStringList &list);
// Whether the 1-based position lies inside an HTML tag: looking left from the character
// before it, a "<" comes before any ">".
bool in_tag(const QString &text, int position);
// Sort comparison: negative when a comes first.  The entry in which "file" (with its double
// quotes) stands further to the right comes first; an entry without it counts position 0.
int sort_byfile(const QString &a, const QString &b);
// Lengths and cuts in characters, not UTF-16 code units: a character beyond the BMP (a
// surrogate pair, say an emoji) counts once and is never split.
qsizetype char_count(const QString &text);
// The first n characters (all of them when n is not below the count; none when n <= 0).
QString char_left(const QString &text, qsizetype n);
// Names in the Chinese order (common characters by pinyin, ICU's collation for zh_CN):
// negative when a comes first.
int chinese_compare(const QString &a, const QString &b);

// --- Random values -----------------------------------------------------------------

// A random value 0 .. n-1; 0 when n is 0 or below.
int rand_index(int n);
// count characters drawn from A-Z, a-z and 0-9; empty when count is 0 or below.
QString rand_string(int count);

// --- Affixes -----------------------------------------------------------------------

// The prefix put in front unless the text is empty or already begins with it.
QString addprefix(const QString &text, const QString &prefix);
// The suffix appended unless the text is empty or already ends with it.
QString addsuffix(const QString &text, const QString &suffix);
// One trailing occurrence of the suffix removed.
QString cutsuffix(const QString &text, const QString &suffix);
