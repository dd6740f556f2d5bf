#include "engine/rewrite.h"
#include "core/logsink.h"
#include "core/net/fetch.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include "core/text.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <algorithm>
#include <string>
#include <vector>

QList<SynLine> syn_parse(const QString &table, const QString &separator)
{
    QList<SynLine> out;
    if (separator.isEmpty())
        return out;
    for (QString line : to_lf(table).split(QLatin1Char('\n'))) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (line.isEmpty() || line.indexOf(separator, 1, Qt::CaseSensitive) < 1)
            continue;
        QStringList pieces = line.split(separator, Qt::SkipEmptyParts, Qt::CaseSensitive);
        if (pieces.isEmpty())
            continue;
        SynLine s;
        s.word = pieces.takeFirst();
        s.choices = pieces;
        out << s;
    }
    return out;
}

namespace {

// Simple one-to-one case folding, as the case-insensitive search compares characters.
void casefold_into(std::u16string &out, QStringView s)
{
    const qsizetype at = qsizetype(out.size());
    out.resize(out.size() + size_t(s.size()));
    for (qsizetype i = 0; i < s.size(); ++i)
        out[size_t(at + i)] = QChar::toCaseFolded(s[i].unicode());
}

bool has_surrogate(QStringView s)
{
    for (QChar c : s)
        if (c.isSurrogate())
            return true;
    return false;
}

// How often each pair of neighbouring characters occurs in the folded piece: a word of two
// or more characters can only occur when every pair of it does.  Open addressing over the
// 32-bit pair; counts are kept up to date as lines replace.
class PairCounts {
public:
    void build(const std::u16string &f)
    {
        size_t cap = 1024;
        while (cap < f.size() * 2)
            cap *= 2;
        m_keys.assign(cap, 0);
        m_counts.assign(cap, 0);
        m_mask = cap - 1;
        for (size_t i = 0; i + 1 < f.size(); ++i)
            add(key(f[i], f[i + 1]), 1);
    }
    bool has(char16_t a, char16_t b) const
    {
        const quint64 k = key(a, b);
        for (size_t i = slot(k);; i = (i + 1) & m_mask) {
            if (m_keys[i] == k)
                return m_counts[i] > 0;
            if (m_keys[i] == 0)
                return false;
        }
    }
    void add(quint64 k, int d)
    {
        if (m_used * 2 >= m_keys.size())
            grow();
        for (size_t i = slot(k);; i = (i + 1) & m_mask) {
            if (m_keys[i] == k) {
                m_counts[i] += d;
                return;
            }
            if (m_keys[i] == 0) {
                m_keys[i] = k;
                m_counts[i] = d;
                ++m_used;
                return;
            }
        }
    }
    // Keys carry a bit above the pair so that the pair of two U+0000 is not the empty slot.
    static quint64 key(char16_t a, char16_t b) { return (quint64(1) << 32) | (quint64(a) << 16) | b; }

private:
    size_t slot(quint64 k) const { return size_t((k * 0x9E3779B97F4A7C15ull) >> 20) & m_mask; }
    void grow()
    {
        std::vector<quint64> keys;
        std::vector<int> counts;
        keys.swap(m_keys);
        counts.swap(m_counts);
        m_keys.assign(keys.size() * 2, 0);
        m_counts.assign(keys.size() * 2, 0);
        m_mask = m_keys.size() - 1;
        m_used = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            if (keys[i])
                add(keys[i], counts[i]);
    }
    std::vector<quint64> m_keys;
    std::vector<int> m_counts;
    size_t m_mask = 0;
    size_t m_used = 0;
};

bool stopped(const std::atomic_bool *stop) { return stop && stop->load(std::memory_order_relaxed); }

// One piece of text under rewrite: the text, its folded twin (same length, so positions agree)
// and the counts of folded characters and pairs, all kept in step.  A line costs a lookup in
// the counts unless its word occurs; only then is the piece rewritten, in one pass.
class Piece {
public:
    explicit Piece(QStringView text) : m_chars(65536, 0)
    {
        m_text.assign(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
        casefold_into(m_folded, text);
        rebuild_counts();
    }
    // Whether the folded word occurs (exactly for one or two characters, a filter beyond).
    bool may_contain(const std::u16string &w) const
    {
        if (w.size() == 1)
            return m_chars[w[0]] > 0;
        for (size_t i = 0; i + 1 < w.size(); ++i)
            if (!m_pairs.has(w[i], w[i + 1]))
                return false;
        return true;
    }
    qsizetype find(const std::u16string &w, qsizetype from) const
    {
        return QStringView(m_folded.data(), qsizetype(m_folded.size()))
            .indexOf(QStringView(w.data(), qsizetype(w.size())), from, Qt::CaseSensitive);
    }
    // How often the folded word occurs from first on, as replace() takes it: left to right and
    // not overlapping.
    qsizetype count(const std::u16string &w, qsizetype first) const
    {
        qsizetype n = 0;
        for (qsizetype at = first; at >= 0; at = find(w, at + qsizetype(w.size())))
            ++n;
        return n;
    }
    qsizetype size() const { return qsizetype(m_text.size()); }
    // Every occurrence of the folded word w from first on replaced by repl (folded frepl),
    // left to right and not overlapping, as the case-insensitive replace of the text does.
    void replace(const std::u16string &w, qsizetype first, const QString &repl, const std::u16string &frepl)
    {
        const qsizetype n = qsizetype(m_text.size()), wl = qsizetype(w.size()), rl = repl.size();
        const auto *r = reinterpret_cast<const char16_t *>(repl.utf16());
        m_newtext.clear();
        m_newfolded.clear();
        m_starts.clear();
        qsizetype copied = 0, lastold = -1;
        for (qsizetype at = first; at >= 0; at = find(w, at + wl)) {
            // Pairs of the old text that touch the occurrence go.
            for (qsizetype i = std::max(at - 1, lastold + 1); i <= std::min(at + wl - 1, n - 2); ++i)
                m_pairs.add(PairCounts::key(m_folded[size_t(i)], m_folded[size_t(i + 1)]), -1);
            lastold = std::max(lastold, std::min(at + wl - 1, n - 2));
            for (qsizetype i = 0; i < wl; ++i)
                --m_chars[w[size_t(i)]];
            for (char16_t c : frepl)
                ++m_chars[c];
            m_newtext.append(m_text, size_t(copied), size_t(at - copied));
            m_newfolded.append(m_folded, size_t(copied), size_t(at - copied));
            m_starts.push_back(qsizetype(m_newtext.size()));
            m_newtext.append(r, size_t(rl));
            m_newfolded.append(frepl);
            copied = at + wl;
        }
        m_newtext.append(m_text, size_t(copied), std::u16string::npos);
        m_newfolded.append(m_folded, size_t(copied), std::u16string::npos);
        m_text.swap(m_newtext);
        m_folded.swap(m_newfolded);
        // Pairs of the new text that touch a replacement (or, for a deletion, the join) come.
        const qsizetype nn = qsizetype(m_folded.size());
        qsizetype lastnew = -1;
        for (const qsizetype s : m_starts) {
            const qsizetype to = std::min(s + rl - 1, nn - 2);
            for (qsizetype i = std::max(s - 1, lastnew + 1); i <= to; ++i)
                m_pairs.add(PairCounts::key(m_folded[size_t(i)], m_folded[size_t(i + 1)]), 1);
            lastnew = std::max(lastnew, to);
        }
    }
    // The platform's own case-insensitive replace, for words with surrogates (whose folding
    // there pairs them up); everything is counted afresh.
    void replace_slow(const QString &word, const QString &repl)
    {
        QString t = text();
        t.replace(word, repl, Qt::CaseInsensitive);
        m_text.assign(reinterpret_cast<const char16_t *>(t.utf16()), size_t(t.size()));
        m_folded.clear();
        casefold_into(m_folded, t);
        rebuild_counts();
    }
    QString text() const { return QString(reinterpret_cast<const QChar *>(m_text.data()), qsizetype(m_text.size())); }

private:
    void rebuild_counts()
    {
        std::fill(m_chars.begin(), m_chars.end(), 0);
        for (char16_t c : m_folded)
            ++m_chars[c];
        m_pairs.build(m_folded);
    }
    std::u16string m_text, m_folded, m_newtext, m_newfolded;
    std::vector<qsizetype> m_starts;
    std::vector<int> m_chars;
    PairCounts m_pairs;
};

} // namespace

RandomBounded random_from(QRandomGenerator &rng)
{
    return [&rng](quint32 bound) { return bound ? rng.bounded(bound) : 0u; };
}

QString syn_apply(const QString &text, const QList<SynLine> &lines, const RandomBounded &random, const std::atomic_bool *stop)
{
    if (text.isEmpty() || lines.isEmpty())
        return text;
    constexpr qsizetype kPiece = 100000;
    QString out;
    out.reserve(text.size());
    const qsizetype pieces = text.size() / kPiece + 1;
    struct Word {
        std::u16string folded;
        bool surrogates;
    };
    std::vector<Word> words;
    words.reserve(size_t(lines.size()));
    for (const SynLine &l : lines) {
        Word w;
        casefold_into(w.folded, l.word);
        w.surrogates = has_surrogate(l.word);
        words.push_back(std::move(w));
    }
    // The text never grows past the largest text the program takes: lines that feed on each
    // other ("a=aa" over and over) would double it with every line.  A line that would take it
    // past that ends the rewrite, with the text as far as it got.
    const qsizetype limit = std::max<qsizetype>(text.size(), qsizetype(net_replylimit));
    bool full = false;
    std::u16string frepl;
    for (qsizetype i = 0; i < pieces; ++i) {
        Piece piece(QStringView(text).mid(i * kPiece, std::min(kPiece, text.size() - i * kPiece)));
        const qsizetype later = text.size() - std::min(text.size(), (i + 1) * kPiece);
        for (qsizetype k = 0; k < lines.size() && !full; ++k) {
            const SynLine &l = lines.at(k);
            const Word &w = words[size_t(k)];
            if (stopped(stop))
                break;
            if (!piece.may_contain(w.folded))
                continue;
            const qsizetype first = piece.find(w.folded, 0);
            if (first < 0)
                continue;
            QString repl;
            if (l.choices.size() == 1)
                repl = l.choices.first();
            else if (l.choices.size() > 1)
                repl = l.choices.at(int(random(quint32(l.choices.size()))));
            if (repl.size() > l.word.size()) {
                const qsizetype n = w.surrogates ? piece.text().count(l.word, Qt::CaseInsensitive)
                                                 : piece.count(w.folded, first);
                if (out.size() + piece.size() + later + n * (repl.size() - l.word.size()) > limit) {
                    full = true;
                    break;
                }
            }
            if (w.surrogates) {
                piece.replace_slow(l.word, repl);
                continue;
            }
            frepl.clear();
            casefold_into(frepl, repl);
            piece.replace(w.folded, first, repl, frepl);
        }
        out += piece.text();
    }
    return out;
}

static QStringList split_paragraphs(const QString &page)
{
    // "#-0-#" goes before every "<p" and "<br", and the page is cut there.
    QStringList paras;
    qsizetype start = 0;
    for (qsizetype i = 0; i + 1 < page.size(); ++i) {
        if (page[i] != QLatin1Char('<'))
            continue;
        const QChar a = page[i + 1].toLower();
        const bool p = a == QLatin1Char('p');
        const bool br = a == QLatin1Char('b') && i + 2 < page.size() && page[i + 2].toLower() == QLatin1Char('r');
        if (!p && !br)
            continue;
        if (i > start)
            paras << page.mid(start, i - start);
        start = i;
    }
    if (start < page.size())
        paras << page.mid(start);
    return paras;
}

QString para_shuffle(const QString &text, int level, const RandomBounded &random, const std::atomic_bool *stop)
{
    if (level <= 0 || text.size() <= 8)
        return text;
    const QString sep = QStringLiteral("#-0-#");
    QStringList pages = text.split(sep, Qt::SkipEmptyParts);
    for (QString &page : pages) {
        QStringList paras = split_paragraphs(page);
        const qsizetype count = paras.size();
        if (count > 1) {
            const qsizetype moves = qMin<qsizetype>((count / 10 + 1) * level, count - 1);
            for (qsizetype m = 0; m < moves && !stopped(stop); ++m) {
                const QString p = paras.takeAt(qsizetype(random(quint32(count))));
                paras.insert(qsizetype(random(quint32(paras.size() + 1))), p);
            }
        }
        page = paras.join(QString());
    }
    return pages.join(sep);
}

Tsynthread::Tsynthread(QObject *parent) : QThread(parent) {}

Tsynthread::~Tsynthread() { shutdown(); }

void Tsynthread::shutdown()
{
    {
        QMutexLocker l(&m_lock);
        m_quit = true;
        m_stop = true;
        m_wake.wakeAll();
    }
    if (isRunning())
        wait();
}

quint64 Tsynthread::beginsyn(const TRsynword &job, quint32 seed)
{
    QMutexLocker l(&m_lock);
    m_job = job;
    m_seed = seed;
    m_pending = ++m_counter;
    m_wake.wakeAll();
    l.unlock();
    if (!isRunning())
        start();
    return m_counter;
}

bool Tsynthread::take(quint64 job, QString &result)
{
    QMutexLocker l(&m_lock);
    if (m_doneid != job)
        return false;
    result = m_result;
    m_result.clear();
    m_doneid = 0;
    return true;
}

bool Tsynthread::giveup(quint64 job)
{
    QMutexLocker l(&m_lock);
    if (m_pending == job) {
        m_pending = 0;
        return false;
    }
    if (m_working == job)
        m_stop = true;
    return true;
}

bool Tsynthread::busy() const
{
    QMutexLocker l(&m_lock);
    return m_working != 0 || m_pending != 0;
}

void Tsynthread::run()
{
    // Every rewritten item of an article (and every article of a plan) brings the same synonym
    // table; it is parsed again only when the table or its separator changes.
    QString parsedtable, parsedsplit;
    QList<SynLine> parsed;
    for (;;) {
        TRsynword job;
        quint32 seed = 0;
        quint64 id = 0;
        {
            QMutexLocker l(&m_lock);
            while (!m_quit && m_pending == 0)
                m_wake.wait(&m_lock, 100);
            if (m_quit)
                return;
            job = m_job;
            m_job = TRsynword();
            seed = m_seed;
            id = m_working = m_pending;
            m_pending = 0;
            m_stop = false;
        }
        QString text = job.sourcetxt;
        try {
            if (!text.isEmpty() && !job.synwords.isEmpty()) {
                QRandomGenerator rng(seed);
                if (parsedtable != job.synwords || parsedsplit != job.wordsplit) {
                    parsed = syn_parse(job.synwords, job.wordsplit);
                    parsedtable = job.synwords;
                    parsedsplit = job.wordsplit;
                }
                text = syn_apply(text, parsed, random_from(rng), &m_stop);
            }
        } catch (...) {
        }
        try {
            if (job.psortlevel > 0 && text.size() > 8) {
                QRandomGenerator rng(seed ^ 0x9e3779b9u);
                text = para_shuffle(text, job.psortlevel, random_from(rng), &m_stop);
            }
        } catch (...) {
        }
        QMutexLocker l(&m_lock);
        m_working = 0;
        // The result goes back with its job's number; take() hands it only to that job.
        m_result = text;
        m_doneid = id;
    }
}

namespace {
Tsynthread *g_synthread = nullptr;

// Pumps events for about ms milliseconds, also while a stop is pending (delay would return at once).
void pump(int ms)
{
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(1);
    } while (t.elapsed() < ms);
}
} // namespace

Tsynthread *synthread()
{
    if (!g_synthread)
        g_synthread = new Tsynthread;
    return g_synthread;
}

void synthread_free()
{
    delete g_synthread;
    g_synthread = nullptr;
}

void synthread_detach()
{
    if (!g_synthread)
        return;
    g_synthread->shutdown();
    g_synthread->setParent(QCoreApplication::instance());
    g_synthread = nullptr;
}

QString dosynword(const QString &text, const QString &synwords, const QString &wordsplit, int psortlevel)
{
    return dosynword(synthread(), text, synwords, wordsplit, psortlevel);
}

QString dosynword(Tsynthread *worker, const QString &text, const QString &synwords, const QString &wordsplit,
                  int psortlevel)
{
    if (!worker || text.trimmed().isEmpty() || (synwords.isEmpty() && psortlevel <= 0))
        return text;
    netstate_begin();
    struct End {
        ~End() { netstate_end(); }
    } end;
    TRsynword job;
    job.sourcetxt = text;
    job.synwords = synwords;
    job.psortlevel = psortlevel;
    job.wordsplit = wordsplit.isEmpty() ? QStringLiteral("=") : wordsplit;
    const quint64 id = worker->beginsyn(job, QRandomGenerator::global()->generate());
    QString result;
    for (;;) {
        if (worker->take(id, result))
            return result;
        delay(20);
        if (worker->take(id, result))
            return result;
        if (idlecount > nettimeout || stopflag) {
            const bool stopped = stopflag && idlecount <= nettimeout;
            // A job still waiting behind an abandoned one is withdrawn: there is nothing to wait for.
            const bool held = worker->giveup(id);
            QString out = text;
            if (stopped && held) {
                // The worker gives up at its next check and hands back the text as far as it got.
                QElapsedTimer waited;
                waited.start();
                while (!worker->take(id, out) && idlecount < nettimeout &&
                       waited.elapsed() < qint64(qMax(1, nettimeout)) * 1000)
                    pump(5);
            }
            addlog(LogView::Info, stopped ? QStringLiteral("警告：运行中止") : QStringLiteral("警告：伪原创超时"),
                   logcolor::purple);
            return out;
        }
    }
}
