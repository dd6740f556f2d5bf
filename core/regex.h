#pragma once
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Regular-expression helpers.  Every pattern of the program passes through here: page
// templates, cleanup rules and the fixed patterns of the tag language.  Patterns are
// compiled with the ignore-case option unless a routine says otherwise (no multi-line, no
// dot-all); rule texts write any run of characters as "[\s\S]*?".  Nothing here throws: a
// pattern that does not compile and a match that runs into the engine's limits give the
// empty or unchanged result each routine documents.  A lone surrogate in the subject is
// matched as U+FFFD; the texts handed back are always cut from the subject itself.

// One row per match: index 0 the whole match, 1..n the groups (empty when not taking part).
using Tregarray = QList<QStringList>;
// A name/value pair of a template match.
struct Tsubpara {
    QString name;
    QString value;
    bool operator==(const Tsubpara &o) const { return name == o.name && value == o.value; }
};
using Tregrow = QList<Tsubpara>;
// One row per template match, as many pairs as the pattern has capture groups.
using Tregpara = QList<Tregrow>;

// The compiled pattern from a per-thread cache (patterns of rules are used again for every
// article).  An invalid pattern comes back invalid (isValid() false).
QRegularExpression reg_compile(const QString &pattern, bool ignorecase = true);

// Appends "$" when the pattern ends with "[\s\S]*?" or "[\s\S]*?)", then puts "^" in front
// when it begins with "[\s\S]*?", "([\s\S]*?)" or "(?<".
QString reg_anchor(const QString &pattern);
// One row per match (only the first unless all).  An empty pattern or a blank text leaves
// the table as passed; a pattern that does not compile empties it.
void reg_matchall(const QString &pattern, const QString &text, Tregarray &table, bool all);
// A page template (with "<%fileid%>", "<%title%>" ... "<%itemdata9%>" and "<%var%>") turned
// into a pattern; one row of name/value pairs per match, in the order fileid, title, litpic,
// content, itemdata1..itemdata9.  Same treatment of empty input and errors as reg_matchall.
// limited, when given, tells whether the search stopped at the engine's limits (the table is
// then empty though the text may well hold matches), so that the caller does not report it as
// a text without any.
void reg_matchitems(const QString &templ, const QString &text, Tregpara &table, bool all, bool *limited = nullptr);
// Group 1 of every match joined by the separator (the separator is added before a value
// whenever the result so far is not empty).  limited as for reg_matchitems.
QString reg_joinall(const QString &pattern, const QString &text, const QString &separator, bool anchor,
                    bool *limited = nullptr);
// Group 1 of the first match; empty when there is none or the pattern has no group.
QString reg_first(const QString &pattern, const QString &text, bool anchor);
// The text as a pattern that matches it literally, with every run of line-break characters
// matching any run of white space ("\s+").
QString reg_literal(const QString &text);
// A backslash put before each of \ [ ] ^ $ . | ? * + ( ) { }.
QString reg_escape(const QString &text);
// Whether the pattern matches anywhere; false for a blank pattern or text or an error.
bool reg_test(const QString &pattern, const QString &text, bool ignorecase = true);
// Every match (or the first, without all) replaced.  The replacement is literal, except that
// with allowdollar "$n" inserts group n (nothing when the group did not take part).  The text
// comes back unchanged when the pattern or text is blank or the pattern does not compile.
QString reg_replace(const QString &text, const QString &pattern, const QString &replacement,
                    bool allowdollar, bool ignorecase = true, bool all = true);

// --- Building blocks for the tag language ------------------------------------------

// A subject prepared for matching: lone surrogates become U+FFFD in a private copy (same
// length), so the engine accepts it; group texts are cut from the original.  The copy is
// made when the engine first asks for it (literal pieces are searched in the original).
class RegSubject {
public:
    explicit RegSubject(const QString &text) : original_(text) {}
    const QString &text() const { return original_; }
    const QString &matchable() const;
    QString group(const QRegularExpressionMatch &m, int n) const;
    QString group(const QRegularExpressionMatch &m, const QString &name) const;

private:
    QString original_;
    mutable QString matchable_;
    mutable bool prepared_ = false;
};

// A compiled pattern of the matching loops below: the engine's code with its JIT, shared
// and read-only, from a per-thread cache like reg_compile's.  Same options and limits as
// reg_compile (UTF, ignore case on request, the engine's default match limit, a JIT stack
// of up to 512 KB).
class RegPattern {
public:
    bool isValid() const { return d != nullptr; }
    int captureCount() const;
    // The number of a named group, -1 when the pattern has no group of that name.
    int groupIndex(QStringView name) const;
    struct Code;
    std::shared_ptr<const Code> d;
};
RegPattern reg_pattern(const QString &pattern, bool ignorecase = true);

// One match while a loop runs: offsets into the subject, texts cut from its original.  Valid
// only inside the callback that receives it.
class RegMatch {
public:
    RegMatch(const RegPattern &p, const RegSubject &s, const size_t *ovector, int count)
        : pattern_(p), subject_(s), ov_(ovector), count_(count) {}
    // Start and end of group n; -1 when it did not take part (or the pattern lacks it).
    qsizetype start(int n) const;
    qsizetype end(int n) const;
    qsizetype length(int n) const { return start(n) < 0 ? 0 : end(n) - start(n); }
    QString group(int n) const;
    QStringView view(int n) const;
    const RegPattern &pattern() const { return pattern_; }
    const RegSubject &subject() const { return subject_; }

private:
    const RegPattern &pattern_;
    const RegSubject &subject_;
    const size_t *ov_;
    int count_;
};

// Calls fn for every match (only the first unless all) until it returns false; match data
// is reused from match to match and nothing is copied unless fn asks for it.  False when the
// pattern is invalid or an attempt fails inside the engine (its limits), as reg_foreach.
bool reg_each(const RegPattern &re, const RegSubject &subject, bool all,
              const std::function<bool(const RegMatch &)> &fn);
// The text with matches replaced by what fn appends to out for each (only the first unless
// all); nullopt when the pattern is invalid or the engine fails.
std::optional<QString> reg_replace_each(const RegPattern &re, const QString &text, bool all,
                                        const std::function<void(const RegMatch &, QString &out)> &fn);
// reg_expand for a match of reg_each, appended to out.
void reg_expand_append(QString &out, const QString &replacement, const RegMatch &m);

// Calls fn for every match (only the first unless all) until it returns false.  False when
// the pattern is invalid or a match attempt fails inside the engine (its match or depth
// limit on a large page); fn may then have seen some matches, which the caller discards.
bool reg_foreach(const QRegularExpression &re, const RegSubject &subject, bool all,
                 const std::function<bool(const QRegularExpressionMatch &)> &fn);
// The text with matches replaced by what fn answers for each (only the first unless all);
// nullopt when the pattern is invalid.
std::optional<QString> reg_replace_with(const QRegularExpression &re, const QString &text, bool all,
                                        const std::function<QString(const QRegularExpressionMatch &,
                                                                    const RegSubject &)> &fn);
// A prepared replacement made concrete for one match: "\c" gives c, "$n" and "${n}" group n,
// "${name}" a named group, "$0" and "$&" the whole match.  A group that did not take part
// gives nothing; a reference to a group the pattern lacks stays as written.
QString reg_expand(const QString &replacement, const QRegularExpressionMatch &m, const RegSubject &subject);
