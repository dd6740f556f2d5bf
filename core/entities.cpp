#include "core/entities.h"
#include "core/text.h"
#include <QHash>

namespace {

// One row of the table. ref holds the whole reference with its "&" and ";", since the lookup
// compares the complete slice; ch is a single UTF-16 unit, so a character above U+FFFF does not
// fit in a row.
struct NamedRef {
    const char16_t *ref;
    char16_t ch;
};

// The character entity references of HTML 4.01, "&amp;" first.  "&nbsp;" gives a plain space.
const NamedRef named_refs[] = {
    {u"&amp;", 0x0026},
    {u"&quot;", 0x0022},
    {u"&lt;", 0x003C},
    {u"&gt;", 0x003E},
    {u"&nbsp;", 0x0020},
    {u"&iexcl;", 0x00A1},
    {u"&cent;", 0x00A2},
    {u"&pound;", 0x00A3},
    {u"&curren;", 0x00A4},
    {u"&yen;", 0x00A5},
    {u"&brvbar;", 0x00A6},
    {u"&sect;", 0x00A7},
    {u"&uml;", 0x00A8},
    {u"&copy;", 0x00A9},
    {u"&ordf;", 0x00AA},
    {u"&laquo;", 0x00AB},
    {u"&not;", 0x00AC},
    {u"&shy;", 0x00AD},
    {u"&reg;", 0x00AE},
    {u"&macr;", 0x00AF},
    {u"&deg;", 0x00B0},
    {u"&plusmn;", 0x00B1},
    {u"&sup2;", 0x00B2},
    {u"&sup3;", 0x00B3},
    {u"&acute;", 0x00B4},
    {u"&micro;", 0x00B5},
    {u"&para;", 0x00B6},
    {u"&middot;", 0x00B7},
    {u"&cedil;", 0x00B8},
    {u"&sup1;", 0x00B9},
    {u"&ordm;", 0x00BA},
    {u"&raquo;", 0x00BB},
    {u"&frac14;", 0x00BC},
    {u"&frac12;", 0x00BD},
    {u"&frac34;", 0x00BE},
    {u"&iquest;", 0x00BF},
    {u"&Agrave;", 0x00C0},
    {u"&Aacute;", 0x00C1},
    {u"&Acirc;", 0x00C2},
    {u"&Atilde;", 0x00C3},
    {u"&Auml;", 0x00C4},
    {u"&Aring;", 0x00C5},
    {u"&AElig;", 0x00C6},
    {u"&Ccedil;", 0x00C7},
    {u"&Egrave;", 0x00C8},
    {u"&Eacute;", 0x00C9},
    {u"&Ecirc;", 0x00CA},
    {u"&Euml;", 0x00CB},
    {u"&Igrave;", 0x00CC},
    {u"&Iacute;", 0x00CD},
    {u"&Icirc;", 0x00CE},
    {u"&Iuml;", 0x00CF},
    {u"&ETH;", 0x00D0},
    {u"&Ntilde;", 0x00D1},
    {u"&Ograve;", 0x00D2},
    {u"&Oacute;", 0x00D3},
    {u"&Ocirc;", 0x00D4},
    {u"&Otilde;", 0x00D5},
    {u"&Ouml;", 0x00D6},
    {u"&times;", 0x00D7},
    {u"&Oslash;", 0x00D8},
    {u"&Ugrave;", 0x00D9},
    {u"&Uacute;", 0x00DA},
    {u"&Ucirc;", 0x00DB},
    {u"&Uuml;", 0x00DC},
    {u"&Yacute;", 0x00DD},
    {u"&THORN;", 0x00DE},
    {u"&szlig;", 0x00DF},
    {u"&agrave;", 0x00E0},
    {u"&aacute;", 0x00E1},
    {u"&acirc;", 0x00E2},
    {u"&atilde;", 0x00E3},
    {u"&auml;", 0x00E4},
    {u"&aring;", 0x00E5},
    {u"&aelig;", 0x00E6},
    {u"&ccedil;", 0x00E7},
    {u"&egrave;", 0x00E8},
    {u"&eacute;", 0x00E9},
    {u"&ecirc;", 0x00EA},
    {u"&euml;", 0x00EB},
    {u"&igrave;", 0x00EC},
    {u"&iacute;", 0x00ED},
    {u"&icirc;", 0x00EE},
    {u"&iuml;", 0x00EF},
    {u"&eth;", 0x00F0},
    {u"&ntilde;", 0x00F1},
    {u"&ograve;", 0x00F2},
    {u"&oacute;", 0x00F3},
    {u"&ocirc;", 0x00F4},
    {u"&otilde;", 0x00F5},
    {u"&ouml;", 0x00F6},
    {u"&divide;", 0x00F7},
    {u"&oslash;", 0x00F8},
    {u"&ugrave;", 0x00F9},
    {u"&uacute;", 0x00FA},
    {u"&ucirc;", 0x00FB},
    {u"&uuml;", 0x00FC},
    {u"&yacute;", 0x00FD},
    {u"&thorn;", 0x00FE},
    {u"&yuml;", 0x00FF},
    {u"&OElig;", 0x0152},
    {u"&oelig;", 0x0153},
    {u"&Scaron;", 0x0160},
    {u"&scaron;", 0x0161},
    {u"&Yuml;", 0x0178},
    {u"&fnof;", 0x0192},
    {u"&circ;", 0x02C6},
    {u"&tilde;", 0x02DC},
    {u"&Alpha;", 0x0391},
    {u"&Beta;", 0x0392},
    {u"&Gamma;", 0x0393},
    {u"&Delta;", 0x0394},
    {u"&Epsilon;", 0x0395},
    {u"&Zeta;", 0x0396},
    {u"&Eta;", 0x0397},
    {u"&Theta;", 0x0398},
    {u"&Iota;", 0x0399},
    {u"&Kappa;", 0x039A},
    {u"&Lambda;", 0x039B},
    {u"&Mu;", 0x039C},
    {u"&Nu;", 0x039D},
    {u"&Xi;", 0x039E},
    {u"&Omicron;", 0x039F},
    {u"&Pi;", 0x03A0},
    {u"&Rho;", 0x03A1},
    {u"&Sigma;", 0x03A3},
    {u"&Tau;", 0x03A4},
    {u"&Upsilon;", 0x03A5},
    {u"&Phi;", 0x03A6},
    {u"&Chi;", 0x03A7},
    {u"&Psi;", 0x03A8},
    {u"&Omega;", 0x03A9},
    {u"&alpha;", 0x03B1},
    {u"&beta;", 0x03B2},
    {u"&gamma;", 0x03B3},
    {u"&delta;", 0x03B4},
    {u"&epsilon;", 0x03B5},
    {u"&zeta;", 0x03B6},
    {u"&eta;", 0x03B7},
    {u"&theta;", 0x03B8},
    {u"&iota;", 0x03B9},
    {u"&kappa;", 0x03BA},
    {u"&lambda;", 0x03BB},
    {u"&mu;", 0x03BC},
    {u"&nu;", 0x03BD},
    {u"&xi;", 0x03BE},
    {u"&omicron;", 0x03BF},
    {u"&pi;", 0x03C0},
    {u"&rho;", 0x03C1},
    {u"&sigmaf;", 0x03C2},
    {u"&sigma;", 0x03C3},
    {u"&tau;", 0x03C4},
    {u"&upsilon;", 0x03C5},
    {u"&phi;", 0x03C6},
    {u"&chi;", 0x03C7},
    {u"&psi;", 0x03C8},
    {u"&omega;", 0x03C9},
    {u"&thetasym;", 0x03D1},
    {u"&upsih;", 0x03D2},
    {u"&piv;", 0x03D6},
    {u"&ensp;", 0x2002},
    {u"&emsp;", 0x2003},
    {u"&thinsp;", 0x2009},
    {u"&zwnj;", 0x200C},
    {u"&zwj;", 0x200D},
    {u"&lrm;", 0x200E},
    {u"&rlm;", 0x200F},
    {u"&ndash;", 0x2013},
    {u"&mdash;", 0x2014},
    {u"&lsquo;", 0x2018},
    {u"&rsquo;", 0x2019},
    {u"&sbquo;", 0x201A},
    {u"&ldquo;", 0x201C},
    {u"&rdquo;", 0x201D},
    {u"&bdquo;", 0x201E},
    {u"&dagger;", 0x2020},
    {u"&Dagger;", 0x2021},
    {u"&bull;", 0x2022},
    {u"&hellip;", 0x2026},
    {u"&permil;", 0x2030},
    {u"&prime;", 0x2032},
    {u"&Prime;", 0x2033},
    {u"&lsaquo;", 0x2039},
    {u"&rsaquo;", 0x203A},
    {u"&oline;", 0x203E},
    {u"&frasl;", 0x2044},
    {u"&euro;", 0x20AC},
    {u"&image;", 0x2111},
    {u"&weierp;", 0x2118},
    {u"&real;", 0x211C},
    {u"&trade;", 0x2122},
    {u"&alefsym;", 0x2135},
    {u"&larr;", 0x2190},
    {u"&uarr;", 0x2191},
    {u"&rarr;", 0x2192},
    {u"&darr;", 0x2193},
    {u"&harr;", 0x2194},
    {u"&crarr;", 0x21B5},
    {u"&lArr;", 0x21D0},
    {u"&uArr;", 0x21D1},
    {u"&rArr;", 0x21D2},
    {u"&dArr;", 0x21D3},
    {u"&hArr;", 0x21D4},
    {u"&forall;", 0x2200},
    {u"&part;", 0x2202},
    {u"&exist;", 0x2203},
    {u"&empty;", 0x2205},
    {u"&nabla;", 0x2207},
    {u"&isin;", 0x2208},
    {u"&notin;", 0x2209},
    {u"&ni;", 0x220B},
    {u"&prod;", 0x220F},
    {u"&sum;", 0x2211},
    {u"&minus;", 0x2212},
    {u"&lowast;", 0x2217},
    {u"&radic;", 0x221A},
    {u"&prop;", 0x221D},
    {u"&infin;", 0x221E},
    {u"&ang;", 0x2220},
    {u"&and;", 0x2227},
    {u"&or;", 0x2228},
    {u"&cap;", 0x2229},
    {u"&cup;", 0x222A},
    {u"&int;", 0x222B},
    {u"&there4;", 0x2234},
    {u"&sim;", 0x223C},
    {u"&cong;", 0x2245},
    {u"&asymp;", 0x2248},
    {u"&ne;", 0x2260},
    {u"&equiv;", 0x2261},
    {u"&le;", 0x2264},
    {u"&ge;", 0x2265},
    {u"&sub;", 0x2282},
    {u"&sup;", 0x2283},
    {u"&nsub;", 0x2284},
    {u"&sube;", 0x2286},
    {u"&supe;", 0x2287},
    {u"&oplus;", 0x2295},
    {u"&otimes;", 0x2297},
    {u"&perp;", 0x22A5},
    {u"&sdot;", 0x22C5},
    {u"&lceil;", 0x2308},
    {u"&rceil;", 0x2309},
    {u"&lfloor;", 0x230A},
    {u"&rfloor;", 0x230B},
    {u"&lang;", 0x2329},
    {u"&rang;", 0x232A},
    {u"&loz;", 0x25CA},
    {u"&spades;", 0x2660},
    {u"&clubs;", 0x2663},
    {u"&hearts;", 0x2665},
    {u"&diams;", 0x2666},
};

// Gives 0 to 15, or -1 for anything that is no ASCII hex digit; callers must test for -1 before
// they use the value.
int hex_value(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// lower must be a lower-case ASCII letter. Only A-Z is folded, by adding 32 ("X" 0x58 becomes "x"
// 0x78), so no other character can pass for the letter.
bool same_ascii_ci(QChar a, char16_t lower)
{
    const char16_t u = a.unicode();
    return u == lower || (u >= u'A' && u <= u'Z' && char16_t(u + 32) == lower);
}

// Appends at least one unit in every case. A surrogate half or a number beyond Unicode's range
// becomes U+FFFD, which keeps unpaired halves out of the text.
void append_code_point(QString &out, quint32 cp)
{
    if (cp >= 0xD800 && cp <= 0xDFFF)
        out.append(QChar(0xFFFD));
    else if (cp > 0x10FFFF)
        out.append(QChar(0xFFFD));
    else if (cp > 0xFFFF) {
        // Above U+FFFF a character takes two units: 128512 (0x1F600) is appended as D83D, then
        // DE00.
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    } else
        out.append(QChar(char16_t(cp)));
}

// One pass over "&#x..;" (hex, two to four digits) or "&#..;" (decimal, one to six digits).
QString decode_numeric(const QString &text, bool hex)
{
    QString out;
    const qsizetype n = text.size();
    // End of the input already taken over into out; it also tells at the end whether anything was
    // decoded, since a hit sets it above 0.
    qsizetype copied = 0;
    for (qsizetype i = text.indexOf(u"&#"); i >= 0 && i < n; i = text.indexOf(u"&#", i)) {
        qsizetype p = i + 2;
        if (hex) {
            if (p >= n || !same_ascii_ci(text.at(p), u'x')) {
                // Only the "&#" is skipped, so a reference that starts right behind a broken one
                // is still found: in "&#&#65;" the second "&#" gives "A".
                i += 2;
                continue;
            }
            ++p;
        }
        const qsizetype first = p;
        quint32 value = 0;
        // The digit limits also keep value from overflowing: at most 0xFFFF in hex and 999999 in
        // decimal.
        const int maxdigits = hex ? 4 : 6;
        while (p < n && p - first < maxdigits) {
            // isDigit also accepts the digits of other scripts, for which subtracting "0" would
            // give nonsense; the test below 128 leaves just 0-9.
            const int d = hex ? hex_value(text.at(p)) : (text.at(p).isDigit() && text.at(p).unicode() < 128
                                                             ? text.at(p).unicode() - u'0'
                                                             : -1);
            if (d < 0)
                break;
            value = value * (hex ? 16 : 10) + quint32(d);
            ++p;
        }
        const qsizetype digits = p - first;
        // The ";" must follow directly. With seven decimal digits the loop stops after six, finds
        // a digit here instead of ";", and the reference stays as written.
        if (digits < (hex ? 2 : 1) || p >= n || text.at(p) != QLatin1Char(';')) {
            i += 2;
            continue;
        }
        // True at the first hit only, as each hit appends something. A reference is always longer
        // than what replaces it, so n units are enough for the whole result.
        if (out.isEmpty())
            out.reserve(n);
        out.append(QStringView(text).mid(copied, i - copied));
        // "&#160;" gives a real no-break space (U+00A0) here, unlike the named "&nbsp;", which the
        // table maps to a plain space.
        append_code_point(out, value);
        copied = p + 1;
        i = copied;
    }
    if (copied == 0)
        return text;
    out.append(QStringView(text).mid(copied));
    return out;
}

// The table is filled once, at the first call. Its keys are case-sensitive and have to be:
// "&dagger;" and "&Dagger;" are different characters.
const QHash<QString, QChar> &named_table()
{
    static const QHash<QString, QChar> table = [] {
        QHash<QString, QChar> t;
        for (const NamedRef &r : named_refs)
            t.insert(QString::fromUtf16(r.ref), QChar(r.ch));
        return t;
    }();
    return table;
}

} // namespace

// Decodes a backslash, "u" or "U" and exactly four hex digits; any other backslash stays. An
// escaped high half is appended at once and its index in out kept in high, until the next escape
// completes it or shows that it stands alone.
QString unicode_unescape(const QString &text)
{
    const qsizetype n = text.size();
    QString out;
    qsizetype copied = 0, high = -1; // high: where an escaped first half waits for its second
    for (qsizetype i = text.indexOf(QLatin1Char('\\')); i >= 0; i = text.indexOf(QLatin1Char('\\'), i + 1)) {
        // An escape takes six characters, i to i + 5. Later backslashes have even less room, so
        // the search can end here.
        if (i + 5 >= n)
            break;
        if (!same_ascii_ci(text.at(i + 1), u'u'))
            continue;
        quint32 value = 0;
        bool ok = true;
        for (int k = 2; k < 6 && ok; ++k) {
            const int d = hex_value(text.at(i + k));
            ok = d >= 0;
            // With d at -1 this value is meaningless, but ok is then false and the value is
            // dropped.
            value = value * 16 + quint32(d);
        }
        if (!ok)
            continue;
        // An escape names one UTF-16 code unit: two escapes side by side may name the halves
        // of one character (D83D and DE00 of an emoji), but a half on its own is no
        // character, and a text holding one cannot be written out in any code page.  It reads
        // as U+FFFD, as a numeric reference to a half does.
        const char16_t unit = char16_t(value);
        if (high >= 0) {
            if (i == copied && QChar::isLowSurrogate(unit)) {
                out.append(QChar(unit));
                high = -1;
                copied = i + 6;
                i += 5;
                continue;
            }
            // The waiting half got no partner, so its place in out is overwritten. The current
            // escape is then handled afresh and may itself be a first half that waits.
            out[high] = QChar(QChar::ReplacementCharacter);
            high = -1;
        }
        out.append(QStringView(text).mid(copied, i - copied));
        // The index is taken before the append, so that high points at the half itself.
        if (QChar::isHighSurrogate(unit))
            high = out.size();
        out.append(QChar::isLowSurrogate(unit) ? QChar(QChar::ReplacementCharacter) : QChar(unit));
        copied = i + 6;
        i += 5;
    }
    if (copied == 0)
        return text;
    // The last escape decoded was a first half, and no further escape came to complete or replace
    // it.
    if (high >= 0)
        out[high] = QChar(QChar::ReplacementCharacter);
    out.append(QStringView(text).mid(copied));
    return out;
}

// Works in place and is case-sensitive. Names that the table lacks stay as they are.
void entity_named(QString &text)
{
    if (!text.contains(QLatin1Char('&')))
        return;
    // "&amp;" first, as a whole pass of its own: what it leaves behind may form further
    // references.  No other reference yields "&" or a character that could complete one, so
    // the remaining rows can be applied in a single pass.
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    if (!text.contains(QLatin1Char('&')))
        return;
    const QHash<QString, QChar> &table = named_table();
    QString out;
    qsizetype copied = 0;
    const qsizetype n = text.size();
    for (qsizetype i = text.indexOf(QLatin1Char('&')); i >= 0; i = text.indexOf(QLatin1Char('&'), i + 1)) {
        // The longest name of the table has eight characters ("&thetasym;"): the ";" is looked
        // for that far only, so that a page of "&" without a near ";" is read once, not once
        // per "&".
        const qsizetype near = QStringView(text).mid(i + 1, 9).indexOf(QLatin1Char(';'));
        if (near < 0)
            continue;
        // For "&lt;" at i = 0, near is 2 and semi is 3, so ref is the four characters "&lt;".
        const qsizetype semi = i + 1 + near;
        const QString ref = text.mid(i, semi - i + 1);
        // This row had its pass above. "&amp;amp;" has become "&amp;" by now and must stay so, or
        // it would be decoded twice.
        if (ref == QLatin1String("&amp;"))
            continue;
        const auto it = table.constFind(ref);
        // The search goes on at the next "&", even one inside the rejected slice: "&a&lt;" fails
        // as a whole, then its "&lt;" is found.
        if (it == table.constEnd())
            continue;
        out.append(QStringView(text).mid(copied, i - copied));
        out.append(*it);
        copied = semi + 1;
        i = semi;
    }
    // text already holds the result of the "&amp;" pass, so there is nothing to write back.
    if (copied == 0)
        return;
    out.append(QStringView(text).mid(copied, n - copied));
    text = out;
}

// The numeric passes come before the named one: "&#38;lt;" becomes "&lt;" and then "<", whereas
// "&amp;#65;" ends as the text "&#65;", because no numeric pass follows.
QString entity_decode(const QString &text)
{
    QString r = text;
    if (posci(QStringLiteral("&#x"), r) > 0)
        r = decode_numeric(r, true);
    // This runs on the output of the hex pass, so an "&" decoded there can open a decimal
    // reference: "a&#x26;#65;" becomes "a&#65;" and then "aA".
    if (r.contains(QLatin1String("&#")))
        r = decode_numeric(r, false);
    if (r.contains(QLatin1Char('&')))
        entity_named(r);
    return r;
}

QString escape_decode(const QString &text)
{
    if (is_blank(text))
        return text;
    return entity_decode(unicode_unescape(replaceallci(text, QStringLiteral("%u"), QStringLiteral("\\u"))));
}
