/*
 * Holds a JSON tree, reads it from text, writes it back in compact form and picks scalars out of
 * it leniently. json_parse runs the recursive-descent Parser, whose methods share one cursor and
 * build the tree from the leaves up; json_write walks a tree in the same shape. Scalars sit in one
 * text field, so a number passes from input to output without conversion. The json_text, json_bool
 * and json_int readers look a member up with find and convert only at that point, and JsonFields
 * chains them until one fails.
 */
#include "core/json.h"
#include <QLocale>
#include <climits>
#include <cmath>

JsonValue JsonValue::boolean(bool b)
{
    JsonValue v;
    v.m_type = Type::Bool;
    v.m_bool = b;
    return v;
}

// Goes through text rather than double, so a 64-bit integer beyond 2^53 keeps all its digits.
JsonValue JsonValue::number(qint64 n)
{
    return numberText(QString::number(n));
}

JsonValue JsonValue::number(double d)
{
    // JSON has no notation for infinity or NaN, so these become null.
    if (!std::isfinite(d))
        return JsonValue();
    // The shortest digits that read back as the same double: 0.1 gives "0.1", not a long tail of
    // binary rounding.
    return numberText(QString::number(d, 'g', QLocale::FloatingPointShortest));
}

// The text is stored unchecked and json_write emits it unquoted, so a raw that is no JSON number
// would spoil the whole output.
JsonValue JsonValue::numberText(const QString &raw)
{
    JsonValue v;
    v.m_type = Type::Number;
    v.m_text = raw;
    return v;
}

JsonValue JsonValue::string(const QString &s)
{
    JsonValue v;
    v.m_type = Type::String;
    v.m_text = s;
    return v;
}

JsonValue JsonValue::array()
{
    JsonValue v;
    v.m_type = Type::Array;
    return v;
}

JsonValue JsonValue::object()
{
    JsonValue v;
    v.m_type = Type::Object;
    return v;
}

QString JsonValue::scalarText() const
{
    switch (m_type) {
    case Type::Bool: return m_bool ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Number:
    case Type::String: return m_text;
    default: return QString();
    }
}

// Elements of an array or members of an object, duplicates counted; a scalar or null has size 0.
// As at() does not check its index, loops must stay below this.
qsizetype JsonValue::size() const
{
    if (m_type == Type::Array)
        return qsizetype(m_items.size());
    if (m_type == Type::Object)
        return qsizetype(m_members.size());
    return 0;
}

QStringList JsonValue::keys() const
{
    QStringList out;
    for (const auto &m : m_members)
        out << m.first;
    return out;
}

// The pointer leads into this object's own storage: appending a member or assigning to the object
// may leave it dangling. On a value that is no object the member list is empty, so the answer is
// nullptr, as for a missing key.
const JsonValue *JsonValue::find(const QString &key) const
{
    for (const auto &m : m_members)
        if (m.first == key)
            return &m.second;
    return nullptr;
}

void JsonValue::set(const QString &key, const JsonValue &v)
{
    // Starting again from an empty object drops the old scalar or the array's items, so no remains
    // of the former type linger beside the new members.
    if (m_type != Type::Object) {
        *this = object();
    }
    for (auto &m : m_members) {
        if (m.first == key) {
            m.second = v;
            return;
        }
    }
    m_members.emplace_back(key, v);
}

// Compares the stored form, not the meaning: the numbers 1 and 1.0 differ because their texts do,
// and two objects with the same members in another order are unequal.
bool JsonValue::operator==(const JsonValue &o) const
{
    if (m_type != o.m_type)
        return false;
    switch (m_type) {
    case Type::Null: return true;
    case Type::Bool: return m_bool == o.m_bool;
    case Type::Number:
    case Type::String: return m_text == o.m_text;
    case Type::Array: return m_items == o.m_items;
    case Type::Object: return m_members == o.m_members;
    }
    return false;
}

namespace {

// Nesting deeper than this is refused rather than recursed into.
constexpr int kMaxDepth = 256;

// One pass over the text with a single cursor i, used for one run only. Each method expects i on
// the first character of its construct and leaves it just behind on success; on failure the false
// travels up through all callers and i stays where reading stopped. The text is held by reference
// and must outlive the parser.
class Parser {
public:
    explicit Parser(const QString &text) : s(text), n(text.size()) {}

    bool run(JsonValue &out, QString *error)
    {
        // A byte-order mark is above 32, so skip() would not pass it and value() would refuse it.
        if (i < n && s[i] == QChar(0xFEFF))
            ++i;
        skip();
        bool ok = value(out, 0);
        if (ok) {
            // Only blanks may follow the single top-level value; "1 2" fails here.
            skip();
            if (i < n)
                ok = fail(QStringLiteral("text after the value"));
        }
        // The position is the cursor counted from 1, in UTF-16 code units.
        if (!ok && error)
            *error = QStringLiteral("%1 at %2").arg(msg).arg(i + 1);
        return ok;
    }

private:
    const QString &s;
    const qsizetype n;
    qsizetype i = 0;
    QString msg;

    bool fail(const QString &m)
    {
        msg = m;
        return false;
    }

    void skip()
    {
        // Takes every control character as a blank, more than the four that standard JSON allows
        // between tokens.
        while (i < n && s[i].unicode() <= 32)
            ++i;
    }

    // Matches a prefix without looking at what follows: in "truex" the word is taken and the x is
    // refused by the caller, which expects a comma, a closing bracket or the end.
    bool literal(const char *word)
    {
        const QLatin1StringView w(word);
        if (QStringView(s).mid(i).startsWith(w)) {
            i += w.size();
            return true;
        }
        return false;
    }

    bool value(JsonValue &out, int depth)
    {
        // The outermost value has depth 0 and depth 256 still passes, so 257 nested empty arrays
        // are read and 258 are refused. This bounds the call stack on hostile or damaged text.
        if (depth > kMaxDepth)
            return fail(QStringLiteral("nesting too deep"));
        if (i >= n)
            return fail(QStringLiteral("value expected"));
        const QChar c = s[i];
        if (c == QLatin1Char('{'))
            return object(out, depth);
        if (c == QLatin1Char('['))
            return array(out, depth);
        if (c == QLatin1Char('"')) {
            QString t;
            if (!string(t))
                return false;
            out = JsonValue::string(t);
            return true;
        }
        if (literal("true")) {
            out = JsonValue::boolean(true);
            return true;
        }
        if (literal("false")) {
            out = JsonValue::boolean(false);
            return true;
        }
        if (literal("null")) {
            out = JsonValue();
            return true;
        }
        if (c == QLatin1Char('-') || c.isDigit())
            return number(out);
        return fail(QStringLiteral("unexpected character"));
    }

    bool digits()
    {
        const qsizetype start = i;
        while (i < n && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'))
            ++i;
        return i > start;
    }

    bool number(JsonValue &out)
    {
        const qsizetype start = i;
        if (s[i] == QLatin1Char('-'))
            ++i;
        if (!digits())
            return fail(QStringLiteral("digit expected"));
        if (i < n && s[i] == QLatin1Char('.')) {
            ++i;
            if (!digits())
                return fail(QStringLiteral("digit expected"));
        }
        if (i < n && (s[i] == QLatin1Char('e') || s[i] == QLatin1Char('E'))) {
            ++i;
            if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
                ++i;
            if (!digits())
                return fail(QStringLiteral("digit expected"));
        }
        // Keeps the very slice of the input, so "1.50" is written back as "1.50" and not as 1.5.
        out = JsonValue::numberText(s.mid(start, i - start));
        return true;
    }

    // Any character but the closing quote and the backslash stands for itself, raw
    // line breaks and other control characters included.
    bool string(QString &out)
    {
        ++i; // opening quote
        out.clear();
        while (i < n) {
            const QChar c = s[i++];
            if (c == QLatin1Char('"'))
                return true;
            if (c != QLatin1Char('\\')) {
                out += c;
                continue;
            }
            // A backslash as the last character leaves the loop and ends as an unterminated
            // string.
            if (i >= n)
                break;
            const QChar e = s[i++];
            switch (e.unicode()) {
            case 'b': out += QChar(8); break;
            case 'f': out += QChar(12); break;
            case 'n': out += QChar(10); break;
            case 'r': out += QChar(13); break;
            case 't': out += QChar(9); break;
            case 'u': {
                if (i + 4 > n)
                    return fail(QStringLiteral("bad unicode escape"));
                bool ok = false;
                // The cursor stands behind the u and moves only after the four digits are
                // accepted, so an error points at the digits.
                const uint code = s.mid(i, 4).toUInt(&ok, 16);
                if (!ok)
                    return fail(QStringLiteral("bad unicode escape"));
                // Each escape adds one UTF-16 code unit. A character beyond U+FFFF comes as two
                // escapes, and D83D followed by DE00 joins into U+1F600 without further work.
                out += QChar(char16_t(code));
                i += 4;
                break;
            }
            default: out += e; break; // \" \\ \/ and any other escaped character
            }
        }
        return fail(QStringLiteral("unterminated string"));
    }

    bool array(JsonValue &out, int depth)
    {
        ++i;
        out = JsonValue::array();
        skip();
        // The empty array is settled before the loop, which demands a value after the bracket and
        // after each comma; so "[1,]" fails with "unexpected character".
        if (i < n && s[i] == QLatin1Char(']')) {
            ++i;
            return true;
        }
        while (true) {
            JsonValue v;
            skip();
            if (!value(v, depth + 1))
                return false;
            out.append(v);
            skip();
            if (i >= n)
                return fail(QStringLiteral("unterminated array"));
            if (s[i] == QLatin1Char(',')) {
                ++i;
                continue;
            }
            if (s[i] == QLatin1Char(']')) {
                ++i;
                return true;
            }
            return fail(QStringLiteral("',' or ']' expected"));
        }
    }

    bool object(JsonValue &out, int depth)
    {
        ++i;
        out = JsonValue::object();
        skip();
        if (i < n && s[i] == QLatin1Char('}')) {
            ++i;
            return true;
        }
        while (true) {
            skip();
            // Also reached after a comma, so a closing brace straight after one is refused.
            if (i >= n || s[i] != QLatin1Char('"'))
                return fail(QStringLiteral("key expected"));
            QString key;
            if (!string(key))
                return false;
            skip();
            if (i >= n || s[i] != QLatin1Char(':'))
                return fail(QStringLiteral("':' expected"));
            ++i;
            skip();
            JsonValue v;
            if (!value(v, depth + 1))
                return false;
            // Not set(), which would overwrite an earlier member of the same name and search all
            // members for each new one.
            out.appendMember(key, v);
            skip();
            if (i >= n)
                return fail(QStringLiteral("unterminated object"));
            if (s[i] == QLatin1Char(',')) {
                ++i;
                continue;
            }
            if (s[i] == QLatin1Char('}')) {
                ++i;
                return true;
            }
            return fail(QStringLiteral("',' or '}' expected"));
        }
    }
};

// What is written here comes back unchanged through Parser::string: the escaped slash and quote by
// its default branch, NUL by its u branch, raw line breaks as they are.
void write_string(const QString &t, QString &out)
{
    out += QLatin1Char('"');
    for (const QChar c : t) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '/': out += QLatin1String("\\/"); break;
        case 0: out += QLatin1String("\\u0000"); break;
        default: out += c; break;
        }
    }
    out += QLatin1Char('"');
}

// Recurses once per level with no limit of its own; parsed trees are bounded by kMaxDepth, trees
// built in code by their builder.
void write_value(const JsonValue &v, QString &out)
{
    switch (v.type()) {
    case JsonValue::Type::Null: out += QLatin1String("null"); break;
    case JsonValue::Type::Bool:
    case JsonValue::Type::Number: out += v.scalarText(); break;
    case JsonValue::Type::String: write_string(v.scalarText(), out); break;
    case JsonValue::Type::Array:
        out += QLatin1Char('[');
        for (qsizetype k = 0; k < v.size(); ++k) {
            if (k)
                out += QLatin1Char(',');
            write_value(v.at(k), out);
        }
        out += QLatin1Char(']');
        break;
    case JsonValue::Type::Object: {
        out += QLatin1Char('{');
        bool first = true;
        for (const auto &[key, m] : v.members()) {
            if (!first)
                out += QLatin1Char(',');
            first = false;
            write_string(key, out);
            out += QLatin1Char(':');
            write_value(m, out);
        }
        out += QLatin1Char('}');
        break;
    }
    }
}

// A scalar read as a Boolean the way the stored columns need it: numbers are true
// when not 0; texts "true"/"false" in any case, numbers in text, or empty (false).
bool scalar_bool(const JsonValue &v, bool *ok)
{
    *ok = true;
    switch (v.type()) {
    case JsonValue::Type::Null: return false;
    case JsonValue::Type::Bool: return v.boolValue();
    case JsonValue::Type::Number: return v.scalarText().toDouble() != 0;
    case JsonValue::Type::String: {
        const QString t = v.scalarText().trimmed();
        if (t.isEmpty() || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        bool num = false;
        const double d = t.toDouble(&num);
        if (num)
            return d != 0;
        // Text that is neither word nor number leaves the switch and is reported through ok, with
        // false as the value.
        break;
    }
    default: break;
    }
    *ok = false;
    return false;
}

// Null and blank text count as absent and give def with ok true; an unusable value also gives def,
// but with ok false.
int scalar_int(const JsonValue &v, int def, bool *ok)
{
    *ok = true;
    switch (v.type()) {
    case JsonValue::Type::Null: return def;
    case JsonValue::Type::Bool: return v.boolValue() ? 1 : 0;
    case JsonValue::Type::Number:
    case JsonValue::Type::String: {
        const QString t = v.scalarText().trimmed();
        if (t.isEmpty())
            return def;
        bool num = false;
        // Whole numbers are tried first. "12.9" and "1e3" fail here and go through double, giving
        // 12 (cut toward zero) and 1000; "3000000000" fits neither range test and is refused.
        const qlonglong l = t.toLongLong(&num);
        if (num && l >= INT_MIN && l <= INT_MAX)
            return int(l);
        const double d = t.toDouble(&num);
        if (num && std::isfinite(d) && d >= INT_MIN && d <= INT_MAX)
            return int(d);
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return 1;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return 0;
        break;
    }
    default: break;
    }
    *ok = false;
    return def;
}

} // namespace

void JsonValue::appendMember(const QString &key, const JsonValue &v)
{
    m_members.emplace_back(key, v);
}

// Parses into a local value, so out keeps its former content when the text is malformed.
bool json_parse(const QString &text, JsonValue &out, QString *error)
{
    JsonValue v;
    Parser p(text);
    if (!p.run(v, error))
        return false;
    out = v;
    return true;
}

bool json_object(const QString &text, JsonValue &out)
{
    JsonValue v;
    if (!json_parse(text, v) || !v.isObject())
        return false;
    out = v;
    return true;
}

QString json_write(const JsonValue &v)
{
    QString out;
    write_value(v, out);
    return out;
}

QString json_text(const JsonValue &obj, const QString &key, bool *ok)
{
    const JsonValue *v = obj.find(key);
    // A missing key is good and reads as empty; only an object or array is the wrong type.
    const bool good = !v || (!v->isObject() && !v->isArray());
    if (ok)
        *ok = good;
    return v && good ? v->scalarText() : QString();
}

bool json_bool(const JsonValue &obj, const QString &key, bool *ok)
{
    const JsonValue *v = obj.find(key);
    bool good = true;
    const bool b = v ? scalar_bool(*v, &good) : false;
    if (ok)
        *ok = good;
    return b;
}

int json_int(const JsonValue &obj, const QString &key, int def, bool *ok)
{
    const JsonValue *v = obj.find(key);
    bool good = true;
    const int r = v ? scalar_int(*v, def, &good) : def;
    if (ok)
        *ok = good;
    return r;
}

JsonFields &JsonFields::text(const QString &key, QString &field)
{
    // After the first failure every further call in the chain does nothing, which keeps the later
    // fields as they were. A missing key is no failure: it overwrites the field with empty text.
    if (!m_failed) {
        bool ok = true;
        const QString t = json_text(m_obj, key, &ok);
        if (ok)
            field = t;
        m_failed = !ok;
    }
    return *this;
}

JsonFields &JsonFields::boolean(const QString &key, bool &field)
{
    if (!m_failed) {
        bool ok = true;
        const bool b = json_bool(m_obj, key, &ok);
        if (ok)
            field = b;
        m_failed = !ok;
    }
    return *this;
}

JsonFields &JsonFields::integer(const QString &key, int &field)
{
    if (!m_failed) {
        bool ok = true;
        // The default is 0, not the field's present value, so a missing key or null sets the field
        // to 0.
        const int r = json_int(m_obj, key, 0, &ok);
        if (ok)
            field = r;
        m_failed = !ok;
    }
    return *this;
}
