#include "core/translate.h"
#include "core/records.h"
#include "core/appdir.h"
#include "core/cleanuptags.h"
#include "core/entities.h"
#include "core/inifile.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/regex.h"
#include "core/runstate.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/url.h"
#include <QHash>
#include <mutex>

#ifdef WH_HAVE_OPENCC
#include <opencc/opencc.h>
#endif

namespace {

const QString kFailed = QStringLiteral("状态：翻译失败");
const QString kRetry = QStringLiteral("状态：访问翻译系统失败，尝试重新访问");

QString ini_path()
{
    return rdataconfig.inipathname.isEmpty() ? app_dir() + QStringLiteral("Wordharvest.ini")
                                             : rdataconfig.inipathname;
}

QString endpoint(const QString &key, const QString &builtin)
{
    const QString v = IniFile(ini_path()).readString(QStringLiteral("translate"), key).trimmed();
    return v.isEmpty() ? builtin : v;
}

#ifdef WH_HAVE_OPENCC
// One converter per direction for the whole run (loading the dictionaries is the slow part).
// Conversion happens on the GUI thread only, but the mutex keeps a stray caller safe.
class Converter {
public:
    explicit Converter(const char *config) : m_config(config) {}
    ~Converter() { close(); }
    void setConfig(const QByteArray &config)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        close();
        m_config = config;
    }
    // False when OpenCC cannot load the configuration or its dictionaries, or fails to convert.
    bool convert(const QString &text, QString &out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_od)
            m_od = opencc_open(m_config.constData());
        if (m_od == reinterpret_cast<opencc_t>(-1))
            return false;
        const QByteArray in = text.toUtf8();
        char *res = opencc_convert_utf8(m_od, in.constData(), size_t(in.size()));
        if (!res)
            return false;
        out = QString::fromUtf8(res);
        opencc_convert_utf8_free(res);
        return true;
    }

private:
    void close()
    {
        if (m_od != reinterpret_cast<opencc_t>(-1) && m_od)
            opencc_close(m_od);
        m_od = nullptr;
    }
    QByteArray m_config;
    opencc_t m_od = nullptr;
    std::mutex m_mutex;
};

Converter &converter(bool traditional)
{
    static Converter s2t("s2t.json"), t2s("t2s.json");
    return traditional ? s2t : t2s;
}
#endif

#ifdef WH_HAVE_OPENCC
// Where a piece of text ends for the conversion: after a line break, a blank or a punctuation
// mark, which no phrase of the dictionaries runs across.
bool ends_piece(QChar c)
{
    static const QString marks = QStringLiteral("\n\r\t 。，、；：？！,.;:?!\u3000");
    return marks.contains(c);
}

// One character converted on its own: its other form when that has the same length, else null.
// Each character is asked of the converter once per text: a long text without a break repeats
// the same few thousand characters.
using CharMemo = QHash<QString, QString>;

QString convert_char(Converter &conv, const QString &ch, CharMemo &memo)
{
    const auto it = memo.constFind(ch);
    if (it != memo.cend())
        return *it;
    QString mapped;
    if (!conv.convert(ch, mapped) || mapped.size() != ch.size())
        mapped = QString();
    memo.insert(ch, mapped);
    return mapped;
}

// A run of text converted as a whole when that keeps its length, else character by character.
QString convert_run(Converter &conv, const QString &run, CharMemo &memo)
{
    QString out;
    if (run.isEmpty() || (conv.convert(run, out) && out.size() == run.size()))
        return out;
    out.clear();
    for (qsizetype i = 0; i < run.size(); ++i) {
        const qsizetype n = run[i].isHighSurrogate() && i + 1 < run.size() ? 2 : 1;
        const QString ch = run.mid(i, n);
        const QString mapped = convert_char(conv, ch, memo);
        out += mapped.isNull() ? ch : mapped;
        i += n - 1;
    }
    return out;
}

// A piece converted as a whole when that keeps its length.  Else every character whose own
// conversion would change the length stays as it is, and the runs between them are converted.
QString convert_piece(Converter &conv, const QString &piece, CharMemo &memo)
{
    QString out;
    if (conv.convert(piece, out) && out.size() == piece.size())
        return out;
    out.clear();
    qsizetype from = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const qsizetype n = piece[i].isHighSurrogate() && i + 1 < piece.size() ? 2 : 1;
        const QString ch = piece.mid(i, n);
        if (convert_char(conv, ch, memo).isNull()) {
            out += convert_run(conv, piece.mid(from, i - from), memo);
            out += ch;
            from = i + n;
        }
        i += n - 1;
    }
    out += convert_run(conv, piece.mid(from), memo);
    return out;
}
#endif

// The script conversion keeps the text's length (callers may rely on positions).  The phrase-
// aware conversion of the whole text is taken when it keeps the length.  Else each piece of the
// text (see ends_piece) is converted on its own, and only a piece whose conversion would change
// its length is converted character by character: a rare character anywhere in an article does
// not cost the rest of it its phrases ("头发" is "頭髮", not "頭發").  A NUL or a lone surrogate
// half is no text the converter takes: it stays as it is.  False, with the text unchanged, when
// the conversion cannot run.
bool convert_script(const QString &text, bool traditional, QString &result)
{
    result = text;
#ifdef WH_HAVE_OPENCC
    Converter &conv = converter(traditional);
    QString out;
    // Also an empty text asks the converter: a missing installation shows at the first call.
    if (!conv.convert(text, out))
        return false;
    auto kept = [&](qsizetype i) {
        const QChar c = text[i];
        if (c.isNull())
            return true;
        if (c.isHighSurrogate())
            return i + 1 >= text.size() || !text[i + 1].isLowSurrogate();
        if (c.isLowSurrogate())
            return i == 0 || !text[i - 1].isHighSurrogate();
        return false;
    };
    bool plain = out.size() == text.size();
    for (qsizetype i = 0; plain && i < text.size(); ++i)
        plain = !kept(i);
    if (plain) {
        result = out;
        return true;
    }
    out.clear();
    out.reserve(text.size());
    CharMemo memo;
    qsizetype from = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool keep = i < text.size() && kept(i);
        if (i < text.size() && !keep && !ends_piece(text[i]))
            continue;
        const qsizetype end = keep || i == text.size() ? i : i + 1;
        if (end > from)
            out += convert_piece(conv, text.mid(from, end - from), memo);
        if (keep)
            out += text[i];
        from = i + 1;
    }
    result = out;
    return true;
#else
    Q_UNUSED(traditional);
    return false;
#endif
}

// The form post to a service with its attempts; the answer of the last attempt, empty when
// Stop ended the attempts.  An answer with an error status is a failed attempt: it is shown, so
// that the user can read what the service said, but false, since a busy or broken service's
// page may hold text that the cutting rules would take for a translation.
bool service_post(const QString &url, const QStringList &fields, int accessdelay, QString &answer)
{
    answer.clear();
    const int attempts = qMax(1, trycount);
    const QString data = fields.join(QStringLiteral("\r\n"));
    bool ok = false;
    for (int i = 1; i <= attempts; ++i) {
        if (run_stopped(stopflag))
            return false;
        delay(accessdelay * 1000);
        int status = 0;
        QString cookies;
        ok = url_post(status, answer, cookies, false, rdatabase.proxyget, false, false, 65001, false, false, false,
                      data, QString(), url)
             && status >= 200 && status <= 299;
        if (run_stopped(stopflag)) {
            answer.clear();
            return false;
        }
        if (ok)
            break;
        if (i < attempts)
            addlog(LogView::Info, kRetry, logcolor::green);
    }
    if (is_blank(answer)) {
        answer.clear();
        return false;
    }
    addlog(LogView::codeview, QStringLiteral("\r\n>>翻译系统反馈信息:"), logcolor::blue);
    addlog(LogView::codeview, answer, logcolor::black);
    addlog(LogView::codeview, log_separator(), logcolor::green);
    return ok;
}

// `[\s　]`: white space or the ideographic space.
const QString kWs = QStringLiteral("[\\s\\x{3000}]*");

} // namespace

QString trans_endpoint_a() { return endpoint(QStringLiteral("serviceA"), QStringLiteral("http://translate.google.com/translate_a/t")); }
QString trans_endpoint_b() { return endpoint(QStringLiteral("serviceB"), QStringLiteral("http://fanyi.youdao.com/translate")); }

// A long text takes the converter seconds: it works on a thread of its own meanwhile.
bool convert_script_aside(const QString &text, bool traditional, QString &result)
{
    if (text.size() < 4096)
        return convert_script(text, traditional, result);
    // The thread works on a copy of its own (shared until either side changes it): the window's
    // handlers may change the caller's text meanwhile.
    bool ok = false;
    QString out;
    run_aside([&ok, &out, own = text, traditional] { ok = convert_script(own, traditional, out); });
    result = out;
    return ok;
}

bool totraditional(const QString &text, QString &result) { return convert_script_aside(text, true, result); }
bool tosimplified(const QString &text, QString &result) { return convert_script_aside(text, false, result); }

void trans_setscriptconfigs(const QString &s2t, const QString &t2s)
{
#ifdef WH_HAVE_OPENCC
    converter(true).setConfig(s2t.toLocal8Bit());
    converter(false).setConfig(t2s.toLocal8Bit());
#else
    Q_UNUSED(s2t);
    Q_UNUSED(t2s);
#endif
}

QString trans_typeb(const QString &source, const QString &target)
{
    QString type = source.toUpper() + QLatin1Char('2') + target.toUpper();
    type.replace(QLatin1Char('-'), QLatin1Char('_'));
    return type;
}

QString trans_cut_a(const QString &answer)
{
    QString r = reg_joinall(QStringLiteral("\\[\"([\\s\\S]*?)\",\""), answer, QString(), false);
    r = unicode_unescape(r);
    r = reg_replace(r, QStringLiteral("(?<!\\\\)\\\\n"), QStringLiteral("\n"), false);
    r = reg_replace(r, QStringLiteral("(?<!\\\\)\\\\r"), QStringLiteral("\r"), false);
    r = reg_replace(r, QStringLiteral("(?<!\\\\)\\\\t"), QStringLiteral("\t"), false);
    r = replaceallci(r, QStringLiteral("\\\""), QStringLiteral("\""));
    r = replaceallci(r, QStringLiteral("\\\\"), QStringLiteral("\\"));
    r = replaceallci(r, QStringLiteral("#-0-#"), QString());
    return r;
}

QString trans_cut_b(const QString &answer, const QString &templ)
{
    QString pattern = templ;
    content_pattern(pattern);
    QString r = reg_joinall(pattern, answer, QString(), true);
    r = replaceall(r, QStringLiteral("&amp;"), QStringLiteral("&"));
    r = replaceall(r, QStringLiteral("&#39;"), QStringLiteral("'"));
    r = reg_replace(r, QStringLiteral("<") + kWs, QStringLiteral("<"), false);
    r = reg_replace(r, kWs + QStringLiteral(">"), QStringLiteral(">"), false);
    r = reg_replace(r, QStringLiteral("&lt;") + kWs, QStringLiteral("<"), false);
    r = reg_replace(r, kWs + QStringLiteral("&gt;"), QStringLiteral(">"), false);
    r = replaceall(r, QStringLiteral("&quot;"), QStringLiteral("\""));
    r = reg_replace(r, kWs + QStringLiteral("/") + kWs, QStringLiteral("/"), false);
    r = reg_replace(r, kWs + QStringLiteral("=") + kWs, QStringLiteral("="), false);
    r = replaceallci(r, QStringLiteral("\\\""), QStringLiteral("\""));
    r = replaceallci(r, QStringLiteral(">>"), QStringLiteral(">"));
    r = replaceallci(r, QStringLiteral("<<"), QStringLiteral("<"));
    r = replaceallci(r, QStringLiteral("#-0-#"), QString());
    return r;
}

bool trans_service_a(const QString &source, const QString &target, const QString &text, QString &result,
                     int accessdelay)
{
    result.clear();
    QString answer;
    if (!service_post(trans_endpoint_a(),
                      {QStringLiteral("client=t"), QStringLiteral("langpair=") + source + QLatin1Char('|') + target,
                       QStringLiteral("tl=") + target, QStringLiteral("sl=") + source, QStringLiteral("q=") + text,
                       QStringLiteral("hl=zh-CN"), QStringLiteral("ie=UTF-8"), QStringLiteral("oe=UTF-8")},
                      accessdelay, answer))
        return false;
    result = trans_cut_a(answer);
    return true;
}

bool trans_service_b(const QString &type, const QString &text, QString &result, int accessdelay)
{
    result.clear();
    QString answer;
    if (!service_post(trans_endpoint_b(),
                      {QStringLiteral("type=") + type, QStringLiteral("doctype=text"), QStringLiteral("keyfrom=724mq"),
                       QStringLiteral("xmlVersion=1.1"), QStringLiteral("i=") + text},
                      accessdelay, answer))
        return false;
    const QString templ = rdatabase.transruleyd.isEmpty() ? kTransRuleYdDefault : rdatabase.transruleyd;
    result = trans_cut_b(answer, templ);
    return true;
}

bool trans_text(int transmod, const QString &source, const QString &target, QString &result, const QString &text,
                int accessdelay, int codepage)
{
    result = text;
    if (source.isEmpty() || target.isEmpty())
        return true;
    if (transmod == 3) {
        const QString pair = source + target;
        const bool tw = pair == QLatin1String("zh-CNzh-TW");
        if (tw || pair == QLatin1String("zh-TWzh-CN")) {
            if (tw ? totraditional(text, result) : tosimplified(text, result))
                return true;
            // A conversion that cannot run is no success: the step fails, in red.
            addlog(LogView::Info, QStringLiteral("错误：简繁转换失败，无法载入OpenCC转换词典"), logcolor::red);
            return false;
        }
        // The same language in and out needs nothing; any other pair cannot be done locally.
        if (source == target)
            return true;
        addlog(LogView::Info, kFailed, logcolor::green);
        return false;
    }
    bool encodable = true;
    const QString encoded = form_encode(text, codepage, &encodable);
    if (!encodable || (encoded.isEmpty() && !text.isEmpty())) {
        addlog(LogView::Info, kFailed, logcolor::green);
        return false;
    }
    // A mode of no service (a rule written elsewhere) asks nothing of anyone: the value stays.
    if (transmod != 0 && transmod != 1)
        return true;
    QString translated;
    bool ok = false;
    if (transmod == 0)
        ok = trans_service_a(source, target, encoded, translated, accessdelay);
    else if (transmod == 1)
        ok = trans_service_b(trans_typeb(source, target), encoded, translated, accessdelay);
    // A service that failed, was stopped or gave back nothing usable leaves an empty result:
    // the caller stores it, and the value's own checks (empty value, length range) then fail the
    // article instead of publishing the untranslated text.
    if (!ok || (translated.isEmpty() && !text.isEmpty())) {
        addlog(LogView::Info, kFailed, logcolor::green);
        result.clear();
        return false;
    }
    result = translated;
    return true;
}

bool trans_post(const TRDataPost &rule, int accessdelay, QString &value)
{
    QString result;
    const bool ok = trans_text(rule.transmod, rule.TransLang_s, rule.TransLang_d, result, value, accessdelay,
                               rule.codepage);
    // Every failure ends alike, whatever left the text in result: nothing untranslated or
    // unconverted is ever stored or published in place of the translation.
    value = ok ? result : QString();
    return ok;
}
