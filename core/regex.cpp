#include "core/regex.h"
#include "core/cleanuptags.h"
#include "core/runstate.h"
#include "core/text.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QThread>
#include <QVarLengthArray>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace {

constexpr QRegularExpression::MatchOptions match_options = QRegularExpression::DontCheckSubjectStringMatchOption;

bool on_gui_thread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Long matching on the GUI thread lets the window handle its messages now and then.
void pump() { pump_events(); }

// Whether any code unit is a surrogate (0xD800 to 0xDFFF): (x & 0xF800) == 0xD800.  Eight
// code units at a time where the processor has SSE2, four (in a 64-bit word) elsewhere;
// blocks end the scan early when one is found.
bool has_surrogate(const char16_t *d, qsizetype n)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i mask = _mm_set1_epi16(short(0xF800)), sur = _mm_set1_epi16(short(0xD800));
    while (i + 8 <= n) {
        const qsizetype end = std::min(n - 7, i + 512);
        __m128i found = _mm_setzero_si128();
        for (; i < end; i += 8) {
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
            found = _mm_or_si128(found, _mm_cmpeq_epi16(_mm_and_si128(w, mask), sur));
        }
        if (_mm_movemask_epi8(found))
            return true;
    }
#else
    constexpr quint64 mask = 0xF800F800F800F800ull, sur = 0xD800D800D800D800ull;
    constexpr quint64 ones = 0x0001000100010001ull, highs = 0x8000800080008000ull;
    while (i + 4 <= n) {
        const qsizetype end = std::min(n - 3, i + 256);
        quint64 found = 0;
        for (; i < end; i += 4) {
            quint64 w;
            std::memcpy(&w, d + i, sizeof w);
            const quint64 y = (w & mask) ^ sur;
            found |= (y - ones) & ~y & highs;
        }
        if (found)
            return true;
    }
#endif
    for (; i < n; ++i)
        if (char16_t(d[i] - 0xD800u) < 0x800u)
            return true;
    return false;
}

bool has_lone_surrogate(const QString &s)
{
    const qsizetype n = s.size();
    if (!has_surrogate(reinterpret_cast<const char16_t *>(s.utf16()), n))
        return false;
    const QChar *d = s.constData();
    for (qsizetype i = 0; i < n; ++i) {
        if (!d[i].isSurrogate())
            continue;
        if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        return true;
    }
    return false;
}

const QString any_run = QStringLiteral("[\\s\\S]*?");

} // namespace

const QString &RegSubject::matchable() const
{
    if (prepared_)
        return matchable_;
    prepared_ = true;
    matchable_ = original_;
    if (!has_lone_surrogate(original_))
        return matchable_;
    QChar *d = matchable_.data();
    const qsizetype n = matchable_.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!d[i].isSurrogate())
            continue;
        if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate())
            ++i;
        else
            d[i] = QChar(QChar::ReplacementCharacter);
    }
    return matchable_;
}

QString RegSubject::group(const QRegularExpressionMatch &m, int n) const
{
    const qsizetype start = m.capturedStart(n);
    return start < 0 ? QString() : original_.mid(start, m.capturedLength(n));
}

QString RegSubject::group(const QRegularExpressionMatch &m, const QString &name) const
{
    const qsizetype start = m.capturedStart(name);
    return start < 0 ? QString() : original_.mid(start, m.capturedLength(name));
}

// --- The matching loops' own use of the engine ---------------------------------------
//
// The platform's regular-expression classes create a match context, match data and a match
// object for every match; a list page of 50,000 links paid more for those than for matching.
// These loops call the same engine (PCRE2, 16-bit, UTF) with the same options, JIT and stack
// limit, but keep one JIT stack and reuse match data per thread.

namespace {

// --- Literal pieces joined by lazy runs ------------------------------------------------
//
// Page templates and most cleanup rules become patterns of literal text joined by lazy runs
// of any characters ("[\s\S]*?", alone or as a group).  Such a pattern matches where its
// first piece first occurs with all the others after it, each run ending at the first
// occurrence of the piece that follows it: when that fails, a later start or a longer run
// fails as well.  So the pieces are searched one after another, in time linear in the text
// and with the matches the engine gives, without the engine's step-by-step lazy runs.  Case
// is compared only where it is plain: letters of ASCII (k and s also match the Kelvin sign
// and the long s, as in the engine) and characters that have no case at all; a pattern
// with anything else is left to the engine.

constexpr size_t no_pos = size_t(-1);

// A piece, with the forms its first and last character may take in the text (itself, its
// other case, its third form), which the search looks for.
struct Piece {
    std::u16string units; // ignoring case: ASCII letters in lower case
    char16_t fs[3] = {}, ls[3] = {};
    bool vf = false, vl = false; // the first (last) character has other forms
    size_t size() const { return units.size(); }
};

// A run of blanks of the page that a rule's line break stands for: "\s+" with the blanks and
// tabs the rule writes right before and after it ("\r\n    " of an indented rule is "\s+" and
// four blanks).  Between two pieces it takes the page's whole run of blanks.
struct Gap {
    std::u16string before, after;
};

// What stands between two lazy runs: literal pieces with gaps between them, and perhaps a
// gap at its end.  Every piece after a gap begins with a character that is no blank, and every
// piece before one ends with such a character, so a gap is the page's whole run of blanks there
// and the element matches in one way only wherever its first piece stands.
struct Element {
    std::vector<Piece> segs;
    std::vector<Gap> gaps; // gaps[i + lead] follows segs[i]
    bool lead = false;     // gaps[0] comes first: the run before the element ends in blanks
    bool trailing() const { return gaps.size() == segs.size() + (lead ? 1 : 0); }
};

struct Chain {
    std::vector<Element> pieces;
    std::vector<int> runs;              // between piece i and i + 1: its group number, 0 for none
    // The one run (if any) with blanks of a gap on both sides ("\s+<%content%>\s+"): where the
    // blanks before it end is decided by what follows, so it has a second way to match.
    int junction = -1;
    bool fold = false;
    bool replacement = false;           // a piece holds U+FFFD, which stands for lone surrogates
};

// Characters without case in any version of the character tables: CJK ideographs and their
// punctuation, kana, Hangul syllables, general punctuation, the full-width forms other than
// letters.  Other characters beyond ASCII are left to the engine when case is ignored.
bool caseless_plain(char16_t c)
{
    if (c < 0x80)
        return true;
    return (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x312F) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE6F) || (c >= 0xFF01 && c <= 0xFF20) || (c >= 0xFF3B && c <= 0xFF40) ||
           (c >= 0xFF5B && c <= 0xFF65);
}

bool ascii_lower(char16_t c) { return c >= u'a' && c <= u'z'; }

// The character beyond ASCII that the engine takes for an ASCII letter ignoring case (given in
// lower case), or the letter itself.
char16_t third_case(char16_t c) { return c == u'k' ? char16_t(0x212A) : c == u's' ? char16_t(0x017F) : c; }

Piece make_piece(std::u16string units, bool fold)
{
    Piece p;
    p.units = std::move(units);
    const char16_t f = p.units.front(), l = p.units.back();
    p.fs[0] = f, p.fs[1] = fold && ascii_lower(f) ? char16_t(f - 0x20) : f, p.fs[2] = fold ? third_case(f) : f;
    p.ls[0] = l, p.ls[1] = fold && ascii_lower(l) ? char16_t(l - 0x20) : l, p.ls[2] = fold ? third_case(l) : l;
    p.vf = p.fs[1] != f || p.fs[2] != f;
    p.vl = p.ls[1] != l || p.ls[2] != l;
    return p;
}

// The characters "\s" stands for (without Unicode properties): blank, tab, line feed,
// vertical tab, form feed, carriage return.
bool is_blank_unit(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The pattern as pieces and runs; null when it is anything else.
std::unique_ptr<Chain> parse_chain(const QString &pattern, bool fold)
{
    static const QString run = QStringLiteral("[\\s\\S]*?");
    static const QString meta = QStringLiteral("\\[]^$.|?*+(){}");
    static const QString blanks = QStringLiteral("\\s+");
    auto chain = std::make_unique<Chain>();
    chain->fold = fold;
    std::u16string piece;
    int group = 0;
    Element element;
    bool ingap = false; // after a "\s+" of the element, collecting the blanks that follow it
    auto close_piece = [&](int rungroup) {
        if (ingap) {
            // The element ends with its gap (and has a piece).
            if (element.segs.empty())
                return false;
            ingap = false;
        } else {
            if (piece.empty())
                return false; // two runs side by side, or a run first
            element.segs.push_back(make_piece(std::move(piece), fold));
            piece.clear();
        }
        chain->pieces.push_back(std::move(element));
        element = Element();
        chain->runs.push_back(rungroup);
        return true;
    };
    const QStringView p(pattern);
    for (qsizetype i = 0; i < p.size();) {
        const QStringView rest = p.mid(i);
        if (rest.startsWith(run)) {
            if (!close_piece(0))
                return nullptr;
            i += run.size();
            continue;
        }
        if (rest.startsWith(blanks)) {
            // Blanks and tabs written right before it belong to the gap; the piece before them
            // must hold something else, and one gap holds one "\s+".
            if (ingap)
                return nullptr;
            if (piece.empty()) {
                // Right after a run: the run ends where the page's blanks before the next
                // piece begin.  A pattern that begins so is left to the engine.
                if (chain->pieces.empty())
                    return nullptr;
                element.lead = true;
                element.gaps.push_back(Gap());
                ingap = true;
                i += blanks.size();
                continue;
            }
            size_t keep = piece.size();
            while (keep > 0 && is_blank_unit(piece[keep - 1]))
                --keep;
            if (keep == 0)
                return nullptr;
            Gap gap;
            gap.before = piece.substr(keep);
            piece.resize(keep);
            element.segs.push_back(make_piece(std::move(piece), fold));
            piece.clear();
            element.gaps.push_back(std::move(gap));
            ingap = true;
            i += blanks.size();
            continue;
        }
        char16_t c = p[i].unicode();
        if (c == u'(') {
            qsizetype j = 1;
            if (rest.startsWith(u"(?<")) {
                j = 3;
                while (j < rest.size() && rest[j].unicode() < 128 && (rest[j].isLetterOrNumber() || rest[j] == u'_'))
                    ++j;
                if (j == 3 || j >= rest.size() || rest[j] != u'>')
                    return nullptr;
                ++j;
            }
            if (!rest.mid(j).startsWith(run) || j + run.size() >= rest.size() || rest[j + run.size()] != u')')
                return nullptr;
            if (!close_piece(++group))
                return nullptr;
            i += j + run.size() + 1;
            continue;
        }
        if (c == u'\\') {
            if (i + 1 >= p.size())
                return nullptr;
            c = p[i + 1].unicode();
            if (c >= 128 || QChar(c).isLetterOrNumber())
                return nullptr;
            i += 2;
        } else {
            if (meta.contains(QChar(c)))
                return nullptr;
            ++i;
        }
        if (QChar::isSurrogate(c) || (fold && !caseless_plain(c)))
            return nullptr;
        chain->replacement = chain->replacement || c == QChar::ReplacementCharacter;
        const char16_t unit = fold && c >= u'A' && c <= u'Z' ? char16_t(c | 0x20) : c;
        if (ingap) {
            if (is_blank_unit(unit)) {
                element.gaps.back().after.push_back(unit);
                continue;
            }
            ingap = false; // the gap ends where the next piece begins
        }
        piece.push_back(unit);
    }
    if (ingap) {
        if (element.segs.empty())
            return nullptr;
        chain->pieces.push_back(std::move(element));
    } else {
        if (piece.empty())
            return nullptr;
        element.segs.push_back(make_piece(std::move(piece), fold));
        chain->pieces.push_back(std::move(element));
    }
    // A gap at an element's end takes the page's whole run of blanks when the element after the
    // run begins with something else (the run may start where the blanks end); an element that
    // begins with a blank there is left to the engine, and so is a pattern with more than one
    // run between two gaps.
    for (size_t k = 1; k < chain->pieces.size(); ++k) {
        const Element &next = chain->pieces[k];
        if (!chain->pieces[k - 1].trailing())
            continue;
        if (next.lead && chain->junction < 0)
            chain->junction = int(k - 1);
        else if (next.lead || is_blank_unit(next.segs.front().units.front()))
            return nullptr;
    }
    return chain;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WH_PIECES_AVX2 1
// The places of sixteen where the piece's first and last character could stand.
__attribute__((target("avx2"), always_inline)) inline __m256i piece_hits(const Piece &p, const char16_t *d,
                                                                        __m256i F, __m256i F2, __m256i F3,
                                                                        __m256i L, __m256i L2, __m256i L3)
{
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + p.size() - 1));
    __m256i fa = _mm256_cmpeq_epi16(a, F), lb = _mm256_cmpeq_epi16(b, L);
    if (p.vf)
        fa = _mm256_or_si256(fa, _mm256_or_si256(_mm256_cmpeq_epi16(a, F2), _mm256_cmpeq_epi16(a, F3)));
    if (p.vl)
        lb = _mm256_or_si256(lb, _mm256_or_si256(_mm256_cmpeq_epi16(b, L2), _mm256_cmpeq_epi16(b, L3)));
    return _mm256_and_si256(fa, lb);
}

// Sixteen places at a time on processors with AVX2 (asked once at run time): candidates for
// the piece's first and last character, checked by inner; i is where the scan stopped.
template <typename Inner>
__attribute__((target("avx2"))) size_t scan_avx2(const Piece &p, const char16_t *d, size_t &i, size_t last,
                                                 const Inner &inner)
{
    const __m256i F = _mm256_set1_epi16(short(p.fs[0])), F2 = _mm256_set1_epi16(short(p.fs[1])),
                  F3 = _mm256_set1_epi16(short(p.fs[2]));
    const __m256i L = _mm256_set1_epi16(short(p.ls[0])), L2 = _mm256_set1_epi16(short(p.ls[1])),
                  L3 = _mm256_set1_epi16(short(p.ls[2]));
    // Two blocks a turn while neither holds a candidate.
    for (; i + 31 <= last; i += 32) {
        const __m256i h1 = piece_hits(p, d + i, F, F2, F3, L, L2, L3);
        const __m256i h2 = piece_hits(p, d + i + 16, F, F2, F3, L, L2, L3);
        const __m256i both = _mm256_or_si256(h1, h2);
        if (_mm256_testz_si256(both, both))
            continue;
        for (unsigned mask = unsigned(_mm256_movemask_epi8(h1)); mask; mask &= ~(3u << __builtin_ctz(mask)))
            if (inner(i + size_t(__builtin_ctz(mask) / 2)))
                return i + size_t(__builtin_ctz(mask) / 2);
        for (unsigned mask = unsigned(_mm256_movemask_epi8(h2)); mask; mask &= ~(3u << __builtin_ctz(mask)))
            if (inner(i + 16 + size_t(__builtin_ctz(mask) / 2)))
                return i + 16 + size_t(__builtin_ctz(mask) / 2);
    }
    for (; i + 15 <= last; i += 16)
        for (unsigned mask = unsigned(_mm256_movemask_epi8(piece_hits(p, d + i, F, F2, F3, L, L2, L3))); mask;
             mask &= ~(3u << __builtin_ctz(mask)))
            if (inner(i + size_t(__builtin_ctz(mask) / 2)))
                return i + size_t(__builtin_ctz(mask) / 2);
    return no_pos;
}
#endif

// The first place at or after from where the piece stands, no_pos when there is none.  The
// first and the last character of the piece are looked for together, eight places at a time
// where the processor has SSE2 and, past the first few, sixteen where it has AVX2 (most
// pieces of a template stand close to where the search starts); the characters between are
// compared at those places only.
size_t find_piece(const Piece &piece, bool fold, const char16_t *d, size_t len, size_t from)
{
    const size_t m = piece.size();
    if (m > len || from > len - m)
        return no_pos;
    const size_t last = len - m; // the last place a piece can start
    const char16_t *u = piece.units.data();
    auto same = [fold](char16_t c, char16_t p) {
        return fold && ascii_lower(p) ? char16_t(c | 0x20) == p || c == third_case(p) : c == p;
    };
    auto inner = [&](size_t at) {
        for (size_t k = 1; k + 1 < m; ++k)
            if (!same(d[at + k], u[k]))
                return false;
        return true;
    };
    size_t i = from;
#if defined(__SSE2__)
    const __m128i F = _mm_set1_epi16(short(piece.fs[0])), L = _mm_set1_epi16(short(piece.ls[0]));
    auto sse2 = [&](size_t until) {
        for (; i + 7 <= last && i < until; i += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i + m - 1));
            __m128i fa = _mm_cmpeq_epi16(a, F), lb = _mm_cmpeq_epi16(b, L);
            if (piece.vf)
                fa = _mm_or_si128(fa, _mm_or_si128(_mm_cmpeq_epi16(a, _mm_set1_epi16(short(piece.fs[1]))),
                                                   _mm_cmpeq_epi16(a, _mm_set1_epi16(short(piece.fs[2])))));
            if (piece.vl)
                lb = _mm_or_si128(lb, _mm_or_si128(_mm_cmpeq_epi16(b, _mm_set1_epi16(short(piece.ls[1]))),
                                                   _mm_cmpeq_epi16(b, _mm_set1_epi16(short(piece.ls[2])))));
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(fa, lb)));
            while (mask) {
                const int bit = __builtin_ctz(mask);
                if (inner(i + size_t(bit / 2)))
                    return i + size_t(bit / 2);
                mask &= ~(3u << bit);
            }
        }
        return no_pos;
    };
    if (const size_t at = sse2(from + 32); at != no_pos)
        return at;
#if defined(WH_PIECES_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && i + 15 <= last)
        if (const size_t at = scan_avx2(piece, d, i, last, inner); at != no_pos)
            return at;
#endif
    if (const size_t at = sse2(no_pos); at != no_pos)
        return at;
#endif
    for (; i <= last; ++i)
        if (same(d[i], u[0]) && same(d[i + m - 1], u[m - 1]) && inner(i))
            return i;
    return no_pos;
}

// The piece stands at `at` (its characters compared as find_piece compares them).
bool piece_at(const Piece &piece, bool fold, const char16_t *d, size_t len, size_t at)
{
    const size_t m = piece.size();
    if (at > len || m > len - at)
        return false;
    for (size_t k = 0; k < m; ++k) {
        const char16_t c = d[at + k], u = piece.units[k];
        if (!(fold && ascii_lower(u) ? char16_t(c | 0x20) == u || c == third_case(u) : c == u))
            return false;
    }
    return true;
}

// Where the element ends when its first piece stands at `at`; no_pos when it does not match
// there.  Each gap takes the page's whole run of blanks (which must begin with the gap's
// blanks before and, between two pieces, end with those after); a gap at the element's end
// gives back what the blanks after it need, as the engine's greedy "\s+" does.
size_t element_end(const Element &e, bool fold, const char16_t *d, size_t len, size_t at)
{
    size_t p = at + e.segs[0].size();
    for (size_t i = 0; i + (e.lead ? 1 : 0) < e.gaps.size(); ++i) {
        const Gap &gap = e.gaps[i + (e.lead ? 1 : 0)];
        size_t q = p;
        while (q < len && is_blank_unit(d[q]))
            ++q;
        const size_t need = gap.before.size() + 1 + gap.after.size();
        if (q - p < need || !std::equal(gap.before.begin(), gap.before.end(), d + p))
            return no_pos;
        const auto ends_after = [&](size_t end) {
            return std::equal(gap.after.begin(), gap.after.end(), d + end - gap.after.size());
        };
        if (i + 1 < e.segs.size()) {
            if (!ends_after(q) || !piece_at(e.segs[i + 1], fold, d, len, q))
                return no_pos;
            p = q + e.segs[i + 1].size();
        } else {
            size_t end = q;
            while (end >= p + need && !ends_after(end))
                --end;
            if (end < p + need)
                return no_pos;
            p = end;
        }
    }
    return p;
}

// The first place at or after from where the element matches, and where it ends there.
size_t find_element(const Element &e, bool fold, const char16_t *d, size_t len, size_t from, size_t &end)
{
    if (e.lead) {
        // Blanks before the first piece: the run before them stops at the first place from
        // which the page's blanks reach an occurrence of the piece.
        const Gap &gap = e.gaps[0];
        const size_t need = 1 + gap.after.size();
        for (size_t at = from + need;; ++at) {
            at = find_piece(e.segs[0], fold, d, len, at);
            if (at == no_pos)
                return no_pos;
            size_t q = at;
            while (q > from && is_blank_unit(d[q - 1]))
                --q;
            if (at - q < need || !std::equal(gap.after.begin(), gap.after.end(), d + at - gap.after.size()))
                continue;
            end = element_end(e, fold, d, len, at);
            if (end != no_pos)
                return q;
        }
    }
    for (size_t at = from;; ++at) {
        at = find_piece(e.segs[0], fold, d, len, at);
        if (at == no_pos)
            return no_pos;
        end = e.gaps.empty() ? at + e.segs[0].size() : element_end(e, fold, d, len, at);
        if (end != no_pos)
            return at;
    }
}

// The second way through the junction of a chain: the gap at the end of element k gives back
// blanks of the page's run so that element k + 1 finds its own blanks before the piece that
// ends that run.  The engine takes this way only when the first (the first gap taking all the
// blanks it can) leads to no match.  e is where element k ends the first way; altend receives
// where element k + 1 ends the second way, and the answer is where element k ends then
// (no_pos when there is no second way).
size_t junction_alternative(const Chain &ch, size_t k, const char16_t *d, size_t len, size_t e, size_t &altend)
{
    const Element &a = ch.pieces[k], &b = ch.pieces[k + 1];
    const Gap &g1 = a.gaps.back(), &g2 = b.gaps.front();
    size_t wend = e;
    while (wend < len && is_blank_unit(d[wend]))
        ++wend;
    const size_t need2 = 1 + g2.after.size();
    if (wend - e >= need2) // the first way has blanks enough for element k + 1 there
        return no_pos;
    if (wend < need2 || !std::equal(g2.after.begin(), g2.after.end(), d + wend - g2.after.size()))
        return no_pos;
    if (!piece_at(b.segs[0], ch.fold, d, len, wend))
        return no_pos;
    altend = element_end(b, ch.fold, d, len, wend);
    if (altend == no_pos)
        return no_pos;
    size_t start = e; // where the page's blanks after element k's last piece begin
    while (start > 0 && is_blank_unit(d[start - 1]))
        --start;
    const size_t need1 = g1.before.size() + 1 + g1.after.size();
    for (size_t alt = std::min(e - 1, wend - need2); alt >= start + need1 && alt != no_pos; --alt)
        if (std::equal(g1.after.begin(), g1.after.end(), d + alt - g1.after.size()))
            return alt;
    return no_pos;
}

// One match at or after `at`: 1 with the ovector filled, 0 for none, -1 where the engine
// would have run into the match limit (counted in positions of lazy runs).
int chain_match(const Chain &ch, const char16_t *d, size_t len, size_t at, size_t *ov, size_t limit)
{
    size_t p = 0;
    const size_t start = find_element(ch.pieces[0], ch.fold, d, len, at, p);
    if (start == no_pos)
        return 0;
    ov[0] = start;
    size_t steps = 0, failed = 0;
    size_t alt = no_pos, altend = 0;
    bool altused = false;
    for (size_t k = 0; k < ch.runs.size(); ++k) {
        if (int(k) == ch.junction && !altused)
            alt = junction_alternative(ch, k, d, len, p, altend);
        size_t end = 0;
        const size_t q = find_element(ch.pieces[k + 1], ch.fold, d, len, p, end);
        // Were this run to find no next piece, the engine would step it and each run before
        // it on to the end of the text before giving up.
        failed += len - p + 1;
        if (q == no_pos) {
            if (alt != no_pos && !altused) {
                // The first way through the junction led nowhere: the second one, from there on.
                altused = true;
                k = size_t(ch.junction);
                if (const int g = ch.runs[k])
                    ov[2 * g] = alt, ov[2 * g + 1] = alt;
                p = altend;
                continue;
            }
            return failed > limit ? -1 : 0; // no later start can do better
        }
        if (const int g = ch.runs[k])
            ov[2 * g] = p, ov[2 * g + 1] = q;
        steps += q - p + 1;
        p = end;
    }
    ov[1] = p;
    return steps > limit ? -1 : 1;
}

} // namespace

namespace {

// The limit of one attempt of pieces and runs on a subject of len characters, in positions of
// lazy runs.  The engine's own limit (ten million steps) is met by one lazy run across ten
// million characters: a list page of 200,000 links holds its list area in such a run, and the
// engine gives up on it.  Pieces and runs are searched in time linear in the text, whatever the
// length of their runs, so they are held to no such limit: theirs grows with the subject, far
// beyond what the runs of one attempt can step through.  (The engine keeps its own: a pattern of
// its own kind may backtrack without end at every start.)
size_t chain_limit(size_t len)
{
    static const size_t base = [] {
        uint32_t v = 0;
        return pcre2_config_16(PCRE2_CONFIG_MATCHLIMIT, &v) >= 0 && v > 0 ? size_t(v) : size_t(10000000);
    }();
    const size_t scaled = len > (size_t(UINT32_MAX) / 8) ? size_t(UINT32_MAX) : len * 8;
    return std::max(base, scaled);
}

} // namespace

struct RegPattern::Code {
    pcre2_code_16 *code = nullptr;
    int groups = 0;
    bool crlf = false;   // newline convention with CR LF: an empty match never stops between them
    bool jit = false;    // compiled by the JIT
    QString pattern;     // as written, for the run on a thread of its own
    bool ignorecase = false;
    std::unique_ptr<Chain> chain; // literal pieces and lazy runs: searched without the engine
    ~Code() { pcre2_code_free_16(code); }
};

int RegPattern::captureCount() const { return d ? d->groups : -1; }

int RegPattern::groupIndex(QStringView name) const
{
    if (!d || name.isEmpty())
        return -1;
    const int n = pcre2_substring_number_from_name_16(d->code, reinterpret_cast<PCRE2_SPTR16>(name.toString().utf16()));
    return n > 0 ? n : -1;
}

namespace {

// A long search on the window's thread.  One call of the engine may run for a long time: a
// pattern that backtracks a lot (a careless cleanup rule, a hostile page) spends up to the
// engine's match limit at each start, some hundreds of milliseconds, with the window frozen.
// So the window's thread tries with a smaller match limit first, a few milliseconds of such
// work at one start.  When that is not enough, the same attempt runs on a thread of its own
// with the engine's own limits, while the window handles its events; its result is what the
// attempt would have given on the window's thread.  That thread runs the pattern with a callout
// at its start, so that Stop, pressed while it runs, ends it at the next start as a failure of
// the engine.  (The window's thread runs the pattern as it is: a callout at the start costs the
// engine its quick scan for where a match can begin.)
constexpr uint32_t kQuickLimit = 2000000; // some 50 ms of backtracking, a fifth of the engine's own
constexpr uint32_t kWatchCallout = 255;

int cancelled(pcre2_callout_block_16 *block, void *data)
{
    if (block->callout_number != kWatchCallout)
        return 0;
    return static_cast<const std::atomic<bool> *>(data)->load(std::memory_order_relaxed) ? PCRE2_ERROR_CALLOUT : 0;
}

// Per thread: a JIT stack of 32 KB growing to 512 KB (as the platform's classes allow) and a
// pool of match data.  A loop takes match data from the pool for as long as it runs, so a
// callback that matches again (a random value inside a replacement, an event handler run by
// the message pump) gets data of its own.
class Engine {
public:
    Engine()
    {
        stack_ = pcre2_jit_stack_create_16(32 * 1024, 512 * 1024, nullptr);
        context_ = pcre2_match_context_create_16(nullptr);
        if (stack_ && context_)
            pcre2_jit_stack_assign_16(context_, nullptr, stack_);
        if (context_) {
            quick_ = pcre2_match_context_copy_16(context_);
            if (quick_)
                pcre2_set_match_limit_16(quick_, kQuickLimit);
        }
    }
    ~Engine()
    {
        for (pcre2_match_data_16 *m : pool_)
            pcre2_match_data_free_16(m);
        pcre2_match_context_free_16(quick_);
        pcre2_match_context_free_16(context_);
        pcre2_jit_stack_free_16(stack_);
    }
    // On the window's thread: the context of an attempt with the smaller match limit; null
    // when there is none.
    pcre2_match_context_16 *quick() const { return quick_; }
    pcre2_match_data_16 *take(int pairs)
    {
        for (size_t i = pool_.size(); i-- > 0;) {
            if (int(pcre2_get_ovector_count_16(pool_[i])) >= pairs) {
                pcre2_match_data_16 *m = pool_[i];
                pool_.erase(pool_.begin() + qsizetype(i));
                return m;
            }
        }
        return pcre2_match_data_create_16(uint32_t(std::max(pairs, 16)), nullptr);
    }
    void give(pcre2_match_data_16 *m)
    {
        if (pool_.size() < 16)
            pool_.push_back(m);
        else
            pcre2_match_data_free_16(m);
    }
    pcre2_match_context_16 *context() const { return context_; }

private:
    pcre2_jit_stack_16 *stack_ = nullptr;
    pcre2_match_context_16 *context_ = nullptr;
    pcre2_match_context_16 *quick_ = nullptr;
    std::vector<pcre2_match_data_16 *> pool_;
};

Engine &engine()
{
    thread_local Engine e;
    return e;
}

class MatchData {
public:
    explicit MatchData(int pairs) : m(engine().take(pairs)) {}
    ~MatchData() { engine().give(m); }
    MatchData(const MatchData &) = delete;
    MatchData &operator=(const MatchData &) = delete;
    pcre2_match_data_16 *m;
};

pcre2_code_16 *compile_text(const QString &pattern, bool ignorecase)
{
    int error = 0;
    PCRE2_SIZE erroroffset = 0;
    return pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                            PCRE2_UTF | (ignorecase ? PCRE2_CASELESS : 0u), &error, &erroroffset, nullptr);
}

// The pattern with the start callout in front, as one group ("\E" ends a "\Q" left open at its
// end); null when that would not be the same pattern: a leading "(*" setting (which must stay
// first), or a text that only compiles one way (an extended-mode comment running to its end).
pcre2_code_16 *compile_watched(const QString &pattern, bool ignorecase, const pcre2_code_16 *plain)
{
    if (pattern.startsWith(QLatin1String("(*")))
        return nullptr;
    pcre2_code_16 *code = compile_text(QStringLiteral("(?C%1)(?:").arg(kWatchCallout) + pattern
                                           + QStringLiteral("\\E)"),
                                       ignorecase);
    if (!code)
        return nullptr;
    uint32_t a = 0, b = 0, na = 0, nb = 0;
    pcre2_pattern_info_16(plain, PCRE2_INFO_CAPTURECOUNT, &a);
    pcre2_pattern_info_16(code, PCRE2_INFO_CAPTURECOUNT, &b);
    pcre2_pattern_info_16(plain, PCRE2_INFO_NAMECOUNT, &na);
    pcre2_pattern_info_16(code, PCRE2_INFO_NAMECOUNT, &nb);
    if (a != b || na != nb) {
        pcre2_code_free_16(code);
        return nullptr;
    }
    return code;
}

std::shared_ptr<const RegPattern::Code> compile_code(const QString &pattern, bool ignorecase)
{
    pcre2_code_16 *code = compile_text(pattern, ignorecase);
    if (!code)
        return nullptr;
    const bool jit = pcre2_jit_compile_16(code, PCRE2_JIT_COMPLETE) == 0;
    auto c = std::make_shared<RegPattern::Code>();
    c->code = code;
    c->jit = jit;
    c->pattern = pattern;
    c->ignorecase = ignorecase;
    uint32_t groups = 0;
    pcre2_pattern_info_16(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    c->groups = int(groups);
    uint32_t newline = 0;
    if (pcre2_pattern_info_16(code, PCRE2_INFO_NEWLINE, &newline) != 0)
        pcre2_config_16(PCRE2_CONFIG_NEWLINE, &newline);
    c->crlf = newline == PCRE2_NEWLINE_CRLF || newline == PCRE2_NEWLINE_ANY || newline == PCRE2_NEWLINE_ANYCRLF;
    c->chain = parse_chain(pattern, ignorecase);
    if (c->chain) {
        const auto captured = std::count_if(c->chain->runs.begin(), c->chain->runs.end(), [](int g) { return g > 0; });
        if (captured != c->groups)
            c->chain.reset();
    }
    return c;
}

} // namespace

RegPattern reg_pattern(const QString &pattern, bool ignorecase)
{
    thread_local QHash<QString, RegPattern> cache;
    const QString key = (ignorecase ? QLatin1Char('i') : QLatin1Char('c')) + pattern;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    RegPattern p;
    p.d = compile_code(pattern, ignorecase);
    if (cache.size() >= 1000)
        cache.clear();
    cache.insert(key, p);
    return p;
}

qsizetype RegMatch::start(int n) const
{
    if (n < 0 || n >= count_ || ov_[2 * n] == PCRE2_UNSET)
        return -1;
    return qsizetype(ov_[2 * n]);
}

qsizetype RegMatch::end(int n) const
{
    if (n < 0 || n >= count_ || ov_[2 * n] == PCRE2_UNSET)
        return -1;
    return qsizetype(ov_[2 * n + 1]);
}

QString RegMatch::group(int n) const
{
    const qsizetype s = start(n);
    return s < 0 ? QString() : subject_.text().mid(s, ov_[2 * n + 1] - ov_[2 * n]);
}

QStringView RegMatch::view(int n) const
{
    const qsizetype s = start(n);
    return s < 0 ? QStringView() : QStringView(subject_.text()).mid(s, qsizetype(ov_[2 * n + 1] - ov_[2 * n]));
}

namespace {

// The attempt of reg_each at `at` on a thread of its own, with the engine's own limits, while
// the window's thread handles its events; the groups land in md.  Stop pressed meanwhile ends
// it as the engine failing.
int match_aside(const RegPattern::Code &c, PCRE2_SPTR16 data, PCRE2_SIZE len, PCRE2_SIZE at, uint32_t options,
                pcre2_match_data_16 *md)
{
    std::atomic<bool> cancel{false};
    int rc = PCRE2_ERROR_CALLOUT;
    run_aside(
        [&] {
            pcre2_jit_stack_16 *stack = pcre2_jit_stack_create_16(32 * 1024, 512 * 1024, nullptr);
            pcre2_match_context_16 *context = pcre2_match_context_create_16(nullptr);
            pcre2_match_data_16 *own = pcre2_match_data_create_16(pcre2_get_ovector_count_16(md), nullptr);
            pcre2_code_16 *watched = compile_watched(c.pattern, c.ignorecase, c.code);
            if (watched && c.jit)
                pcre2_jit_compile_16(watched, PCRE2_JIT_COMPLETE);
            if (stack && context && own) {
                pcre2_jit_stack_assign_16(context, nullptr, stack);
                pcre2_set_callout_16(context, cancelled, &cancel);
                rc = pcre2_match_16(watched ? watched : c.code, data, len, at, options | PCRE2_NO_UTF_CHECK, own,
                                    context);
                if (rc > 0)
                    std::memcpy(pcre2_get_ovector_pointer_16(md), pcre2_get_ovector_pointer_16(own),
                                2 * sizeof(PCRE2_SIZE) * pcre2_get_ovector_count_16(own));
            }
            pcre2_code_free_16(watched);
            pcre2_match_data_free_16(own);
            pcre2_match_context_free_16(context);
            pcre2_jit_stack_free_16(stack);
        },
        &cancel);
    return rc;
}

} // namespace

bool reg_each(const RegPattern &re, const RegSubject &subject, bool all, const std::function<bool(const RegMatch &)> &fn)
{
    if (!re.isValid())
        return false;
    const RegPattern::Code &c = *re.d;
    // Pieces stand in the original as they do in the engine's copy, unless one holds U+FFFD.
    const QString &s = c.chain && !c.chain->replacement ? subject.text() : subject.matchable();
    const auto data = reinterpret_cast<PCRE2_SPTR16>(s.utf16());
    const PCRE2_SIZE len = PCRE2_SIZE(s.size());
    const bool gui = all && on_gui_thread();
    // Pieces and runs: the clock is read every few matches only, each match being a few
    // searches of the text (a page of 50,000 links is cut in a few milliseconds, far less
    // than the 50 ms between two turns of the message pump).
    unsigned sincepump = 0;
    auto maybe_pump = [&](unsigned every) {
        if (gui && ++sincepump >= every) {
            sincepump = 0;
            pump_events();
        }
    };
    if (c.chain) {
        const size_t limit = chain_limit(len);
        QVarLengthArray<size_t, 32> ov(2 * (c.groups + 1));
        size_t at = 0;
        for (;;) {
            const int r = chain_match(*c.chain, reinterpret_cast<const char16_t *>(data), len, at, ov.data(), limit);
            if (r <= 0)
                return r == 0;
            if (!fn(RegMatch(re, subject, ov.data(), c.groups + 1)) || !all)
                return true;
            at = ov[1];
            maybe_pump(32);
        }
    }
    MatchData md(c.groups + 1);
    pcre2_match_context_16 *context = engine().context();
    pcre2_match_context_16 *quick = on_gui_thread() ? engine().quick() : nullptr;
    // The JIT's own entry skips the general checks of each call; the anchored retry after an
    // empty match is not among the options it takes, so that one goes the general way.
    auto run = [&](PCRE2_SIZE at, uint32_t options) {
        pcre2_match_context_16 *ctx = quick ? quick : context;
        int rc;
        if (c.jit && !(options & PCRE2_ANCHORED))
            rc = pcre2_jit_match_16(c.code, data, len, at, options | PCRE2_NO_UTF_CHECK, md.m, ctx);
        else
            rc = pcre2_match_16(c.code, data, len, at, options | PCRE2_NO_UTF_CHECK, md.m, ctx);
        if (quick && rc == PCRE2_ERROR_MATCHLIMIT)
            rc = match_aside(c, data, len, at, options, md.m);
        return rc;
    };
    PCRE2_SIZE at = 0;
    bool wasempty = false;
    for (;;) {
        int rc;
        if (!wasempty) {
            rc = run(at, 0);
        } else {
            // After an empty match: a non-empty match at the same place, else one character on
            // (a surrogate pair, or CR LF under such a newline convention, counts as one).
            rc = run(at, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
            if (rc == PCRE2_ERROR_NOMATCH) {
                ++at;
                if (c.crlf && at < len && data[at - 1] == u'\r' && data[at] == u'\n')
                    ++at;
                else if (at < len && QChar::isLowSurrogate(data[at]))
                    ++at;
                if (at > len)
                    return true;
                rc = run(at, 0);
            }
        }
        if (rc == PCRE2_ERROR_NOMATCH)
            return true;
        // Anything else below zero is the engine giving up (match limit, JIT stack): the search
        // as a whole failed, not "no more matches".
        if (rc <= 0)
            return false;
        const PCRE2_SIZE *ov = pcre2_get_ovector_pointer_16(md.m);
        const PCRE2_SIZE from = ov[0], to = ov[1];
        if (!fn(RegMatch(re, subject, ov, rc)) || !all)
            return true;
        wasempty = from == to;
        at = to;
        maybe_pump(1);
    }
}

std::optional<QString> reg_replace_each(const RegPattern &re, const QString &text, bool all,
                                        const std::function<void(const RegMatch &, QString &)> &fn)
{
    const RegSubject subject(text);
    QString out;
    qsizetype copied = 0;
    bool any = false;
    const bool ok = reg_each(re, subject, all, [&](const RegMatch &m) {
        if (!any)
            out.reserve(text.size() + 16);
        any = true;
        const qsizetype from = m.start(0);
        out.append(QStringView(text).mid(copied, from - copied));
        fn(m, out);
        copied = m.end(0);
        return true;
    });
    if (!ok)
        return std::nullopt;
    if (!any)
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

QRegularExpression reg_compile(const QString &pattern, bool ignorecase)
{
    thread_local QHash<QString, QRegularExpression> cache;
    const QString key = (ignorecase ? QLatin1Char('i') : QLatin1Char('c')) + pattern;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    QRegularExpression re(pattern, ignorecase ? QRegularExpression::CaseInsensitiveOption
                                              : QRegularExpression::NoPatternOption);
    if (re.isValid())
        re.optimize();
    if (cache.size() >= 1000)
        cache.clear();
    cache.insert(key, re);
    return re;
}

bool reg_foreach(const QRegularExpression &re, const RegSubject &subject, bool all,
                 const std::function<bool(const QRegularExpressionMatch &)> &fn)
{
    if (!re.isValid())
        return false;
    // A match that runs into the engine's limits (match limit, depth, JIT stack) comes back
    // as an invalid match: the whole search then counts as failed, not as "no more matches".
    if (!all) {
        const QRegularExpressionMatch m =
            re.match(subject.matchable(), 0, QRegularExpression::NormalMatch, match_options);
        if (!m.isValid())
            return false;
        if (m.hasMatch())
            fn(m);
        return true;
    }
    QRegularExpressionMatchIterator it =
        re.globalMatch(subject.matchable(), 0, QRegularExpression::NormalMatch, match_options);
    bool emptyatend = false;
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        emptyatend = m.capturedLength(0) == 0 && m.capturedEnd(0) == subject.matchable().size();
        if (!fn(m))
            return true;
        pump();
    }
    // The iterator's validity is that of the attempt that ended it.  After an empty match at
    // the very end that attempt would start beyond the text, which the iterator also reports
    // as invalid: that is the ordinary end.
    return it.isValid() || emptyatend;
}

std::optional<QString> reg_replace_with(const QRegularExpression &re, const QString &text, bool all,
                                        const std::function<QString(const QRegularExpressionMatch &,
                                                                    const RegSubject &)> &fn)
{
    const RegSubject subject(text);
    QString out;
    qsizetype copied = 0;
    const bool ok = reg_foreach(re, subject, all, [&](const QRegularExpressionMatch &m) {
        if (out.isEmpty())
            out.reserve(text.size());
        out.append(QStringView(text).mid(copied, m.capturedStart(0) - copied));
        out.append(fn(m, subject));
        copied = m.capturedEnd(0);
        return true;
    });
    if (!ok)
        return std::nullopt;
    if (copied == 0 && out.isEmpty())
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

namespace {

// "\c", "$n", "${n}", "${name}", "$0" and "$&" of a prepared replacement, for either kind of
// match: groups(n) gives the text of group n, named(name) the number of a named group or -1.
template <typename Group, typename Named>
void expand_into(QString &out, const QString &replacement, int groups, const Group &group, const Named &named)
{
    const qsizetype n = replacement.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = replacement.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 < n)
                out.append(replacement.at(++i));
            else
                out.append(c);
            continue;
        }
        if (c != QLatin1Char('$') || i + 1 >= n) {
            out.append(c);
            continue;
        }
        const QChar d = replacement.at(i + 1);
        if (d == QLatin1Char('&')) {
            out.append(group(0));
            ++i;
        } else if (d.isDigit() && d.unicode() < 128) {
            int g = d.unicode() - u'0';
            qsizetype used = 2;
            if (i + 2 < n && replacement.at(i + 2).isDigit() && replacement.at(i + 2).unicode() < 128) {
                const int two = g * 10 + (replacement.at(i + 2).unicode() - u'0');
                if (two <= groups) {
                    g = two;
                    used = 3;
                }
            }
            if (g > groups) {
                out.append(c);
                continue;
            }
            out.append(group(g));
            i += used - 1;
        } else if (d == QLatin1Char('{')) {
            const qsizetype close = replacement.indexOf(QLatin1Char('}'), i + 2);
            if (close < 0) {
                out.append(c);
                continue;
            }
            const QString ref = replacement.mid(i + 2, close - i - 2);
            bool isnum = false;
            const int g = ref.toInt(&isnum);
            if (isnum && g >= 0 && g <= groups) {
                out.append(group(g));
            } else if (const int k = isnum ? -1 : named(ref); k >= 0) {
                out.append(group(k));
            } else {
                out.append(c);
                continue;
            }
            i = close;
        } else
            out.append(c);
    }
}

bool plain_replacement(const QString &r) { return !r.contains(QLatin1Char('\\')) && !r.contains(QLatin1Char('$')); }

} // namespace

QString reg_expand(const QString &replacement, const QRegularExpressionMatch &m, const RegSubject &subject)
{
    if (plain_replacement(replacement))
        return replacement;
    const QRegularExpression re = m.regularExpression();
    const QStringList names = re.namedCaptureGroups();
    QString out;
    out.reserve(replacement.size() + 16);
    expand_into(
        out, replacement, re.captureCount(), [&](int g) { return subject.group(m, g); },
        [&](const QString &ref) { return ref.isEmpty() ? -1 : int(names.indexOf(ref)); });
    return out;
}

void reg_expand_append(QString &out, const QString &replacement, const RegMatch &m)
{
    if (plain_replacement(replacement)) {
        out.append(replacement);
        return;
    }
    expand_into(
        out, replacement, m.pattern().captureCount(), [&](int g) { return m.view(g); },
        [&](const QString &ref) { return m.pattern().groupIndex(ref); });
}

QString reg_anchor(const QString &pattern)
{
    QString r = pattern;
    if (r.endsWith(any_run) || r.endsWith(any_run + QLatin1Char(')')))
        r.append(QLatin1Char('$'));
    if (r.startsWith(any_run) || r.startsWith(QLatin1Char('(') + any_run + QLatin1Char(')')) ||
        r.startsWith(QLatin1String("(?<")))
        r.prepend(QLatin1Char('^'));
    return r;
}

void reg_matchall(const QString &pattern, const QString &text, Tregarray &table, bool all)
{
    if (pattern.isEmpty() || is_blank(text))
        return;
    table.clear();
    const RegPattern re = reg_pattern(pattern, true);
    const RegSubject subject(text);
    const int groups = re.captureCount();
    const bool ok = reg_each(re, subject, all, [&](const RegMatch &m) {
        QStringList row;
        row.reserve(groups + 1);
        for (int g = 0; g <= groups; ++g)
            row << m.group(g);
        table << row;
        return true;
    });
    if (!ok)
        table.clear();
}

void reg_matchitems(const QString &templ, const QString &text, Tregpara &table, bool all, bool *limited)
{
    if (limited)
        *limited = false;
    if (templ.isEmpty() || is_blank(text))
        return;
    table.clear();

    static const QStringList names = {
        QStringLiteral("fileid"),    QStringLiteral("title"),     QStringLiteral("litpic"),
        QStringLiteral("content"),   QStringLiteral("itemdata1"), QStringLiteral("itemdata2"),
        QStringLiteral("itemdata3"), QStringLiteral("itemdata4"), QStringLiteral("itemdata5"),
        QStringLiteral("itemdata6"), QStringLiteral("itemdata7"), QStringLiteral("itemdata8"),
        QStringLiteral("itemdata9")};
    auto tag = [](const QString &name) { return QStringLiteral("<%") + name + QStringLiteral("%>"); };
    auto group = [](const QString &name) { return QStringLiteral("(?<") + name + QStringLiteral(">[\\s\\S]*?)"); };

    QString pattern = tag_var(reg_literal(templ));
    for (int i = 0; i < 4; ++i)
        pattern = replaceallci(pattern, tag(names[i]), group(names[i]));
    pattern = replaceallci(pattern, QStringLiteral("<%itemdata%>"), group(names[4]));
    for (int i = 4; i < names.size(); ++i)
        pattern = replaceallci(pattern, tag(names[i]), group(names[i]));
    pattern = reg_anchor(pattern);

    const RegPattern re = reg_pattern(pattern, true);
    const int groups = re.captureCount();
    if (groups < 1)
        return;
    // The names whose tags the template holds, in the fixed order, with their group numbers
    // (a name the pattern lacks is skipped).
    struct Wanted {
        const QString *name;
        int index;
    };
    QList<Wanted> wanted;
    for (int i = 0; i < names.size(); ++i)
        if (posci(tag(names[i]), templ) > 0 || (i == 4 && posci(QStringLiteral("<%itemdata%>"), templ) > 0))
            if (const int index = re.groupIndex(names[i]); index > 0)
                wanted.append({&names[i], index});
    const RegSubject subject(text);
    const QChar *chars = subject.text().constData();
    const bool ok = reg_each(re, subject, all, [&](const RegMatch &m) {
        // One row of `groups` pairs: the wanted names that took part, in order, then empty
        // pairs; each value copied once, straight from the subject.
        Tregrow row;
        row.reserve(groups);
        for (const Wanted &w : wanted) {
            if (row.size() >= groups)
                break;
            if (const qsizetype start = m.start(w.index); start >= 0)
                row.emplaceBack(Tsubpara{*w.name, QString(chars + start, m.end(w.index) - start)});
        }
        row.resize(groups);
        table.append(std::move(row));
        return true;
    });
    if (!ok) {
        table.clear();
        if (limited)
            *limited = true;
    }
}

QString reg_joinall(const QString &pattern, const QString &text, const QString &separator, bool anchor, bool *limited)
{
    if (limited)
        *limited = false;
    QString result;
    if (pattern.isEmpty() || is_blank(text))
        return result;
    const RegPattern re = reg_pattern(anchor ? reg_anchor(pattern) : pattern, true);
    if (!re.isValid() || re.captureCount() < 1)
        return result;
    const RegSubject subject(text);
    bool first = true;
    if (!reg_each(re, subject, true, [&](const RegMatch &m) {
            if (first) {
                // The usual list area is one match: its text is taken as it is.
                result = m.group(1);
                first = false;
                return true;
            }
            if (!result.isEmpty())
                result.append(separator);
            result.append(m.view(1));
            return true;
        })) {
        result.clear();
        if (limited)
            *limited = true;
    }
    return result;
}

QString reg_first(const QString &pattern, const QString &text, bool anchor)
{
    QString result;
    if (pattern.isEmpty() || text.isEmpty())
        return result;
    const RegPattern re = reg_pattern(anchor ? reg_anchor(pattern) : pattern, true);
    if (!re.isValid() || re.captureCount() < 1)
        return result;
    reg_each(re, RegSubject(text), false, [&](const RegMatch &m) {
        result = m.group(1);
        return false;
    });
    return result;
}

QString reg_escape(const QString &text)
{
    static const QString meta = QStringLiteral("\\[]^$.|?*+(){}");
    QString r;
    r.reserve(text.size() + 8);
    for (QChar c : text) {
        if (meta.contains(c))
            r.append(QLatin1Char('\\'));
        r.append(c);
    }
    return r;
}

QString reg_literal(const QString &text)
{
    if (text.isEmpty())
        return text;
    // The ASCII breaks only: the engine's \v also takes NEL, U+2028 and U+2029, which \s
    // does not match, so the pattern would no longer match its own text.
    const QString escaped = reg_escape(text);
    const auto isbreak = [](QChar c) {
        return c == QLatin1Char('\f') || c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x0B);
    };
    if (std::none_of(escaped.cbegin(), escaped.cend(), isbreak)) // a name of one line, as most are
        return escaped;
    return reg_replace(escaped, QStringLiteral("[\\f\\n\\r\\x0B]+"), QStringLiteral("\\s+"), false, true, true);
}

bool reg_test(const QString &pattern, const QString &text, bool ignorecase)
{
    if (is_blank(pattern) || is_blank(text))
        return false;
    bool found = false;
    reg_each(reg_pattern(pattern, ignorecase), RegSubject(text), false, [&](const RegMatch &) {
        found = true;
        return false;
    });
    return found;
}

QString reg_replace(const QString &text, const QString &pattern, const QString &replacement,
                    bool allowdollar, bool ignorecase, bool all)
{
    if (is_blank(pattern) || is_blank(text))
        return text;
    QString prepared = replacement;
    prepared.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    if (!allowdollar)
        prepared.replace(QLatin1Char('$'), QLatin1String("\\$"));
    const std::optional<QString> r =
        reg_replace_each(reg_pattern(pattern, ignorecase), text, all,
                         [&](const RegMatch &m, QString &out) { reg_expand_append(out, prepared, m); });
    return r ? *r : text;
}
