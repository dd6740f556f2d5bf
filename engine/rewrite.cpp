#include "engine/rewrite.h"
#include "core/logsink.h"
#include "core/net/netstate.h"
#include "core/runstate.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <bitset>
#include <unordered_set>
#include <memory>

QList<SynLine> syn_parse(const QString &table, const QString &separator)
{
    QList<SynLine> out;
    if (separator.isEmpty())
        return out;
    QString t = table;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (QString line : t.split(QLatin1Char('\n'))) {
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

// The characters present in a text (case-folded), so that a line whose word cannot occur
// costs no scan.  It only grows: replacements add their characters, removals are ignored.
class CharSet {
public:
    explicit CharSet(const QString &s) { add(s); }
    void add(const QString &s)
    {
        for (QChar c : s)
            bits->set(c.toCaseFolded().unicode());
    }
    bool mayContain(const QString &word) const
    {
        for (QChar c : word)
            if (!bits->test(c.toCaseFolded().unicode()))
                return false;
        return true;
    }

private:
    std::unique_ptr<std::bitset<65536>> bits = std::make_unique<std::bitset<65536>>();
};

// Simple one-to-one case folding, as the case-insensitive search compares characters.
QString casefold(const QString &s)
{
    QString out(s.size(), Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype i = 0; i < s.size(); ++i)
        o[i] = QChar(QChar::toCaseFolded(s[i].unicode()));
    return out;
}

// The pairs of neighbouring characters of a folded text: a word of two or more characters can
// only occur when every pair of it does.  Rebuilt whenever the text changes.
class PairSet {
public:
    void build(const QString &folded)
    {
        m_pairs.clear();
        m_pairs.reserve(size_t(folded.size()));
        for (qsizetype i = 0; i + 1 < folded.size(); ++i)
            m_pairs.insert(key(folded[i], folded[i + 1]));
    }
    bool mayContain(const QString &foldedword) const
    {
        for (qsizetype i = 0; i + 1 < foldedword.size(); ++i)
            if (!m_pairs.count(key(foldedword[i], foldedword[i + 1])))
                return false;
        return true;
    }

private:
    static quint32 key(QChar a, QChar b) { return (quint32(a.unicode()) << 16) | b.unicode(); }
    std::unordered_set<quint32> m_pairs;
};

bool stopped(const std::atomic_bool *stop) { return stop && stop->load(std::memory_order_relaxed); }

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
    // Words are looked up in a case-folded copy of the piece with the fast exact search; only
    // a line that occurs replaces (ignoring case) and refreshes the copy.
    QList<QString> words;
    words.reserve(lines.size());
    for (const SynLine &l : lines)
        words << casefold(l.word);
    for (qsizetype i = 0; i < pieces; ++i) {
        QString piece = text.mid(i * kPiece, kPiece);
        QString folded = casefold(piece);
        CharSet present(piece);
        PairSet pairs;
        pairs.build(folded);
        for (qsizetype k = 0; k < lines.size(); ++k) {
            const SynLine &l = lines.at(k);
            if (stopped(stop))
                break;
            if (!present.mayContain(l.word) || !pairs.mayContain(words.at(k)) ||
                !folded.contains(words.at(k), Qt::CaseSensitive))
                continue;
            QString repl;
            if (l.choices.size() == 1)
                repl = l.choices.first();
            else if (l.choices.size() > 1)
                repl = l.choices.at(int(random(quint32(l.choices.size()))));
            piece.replace(l.word, repl, Qt::CaseInsensitive);
            folded = casefold(piece);
            pairs.build(folded);
            present.add(repl);
        }
        out += piece;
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

void Tsynthread::giveup(quint64 job)
{
    QMutexLocker l(&m_lock);
    if (m_working == job)
        m_stop = true;
    if (m_pending == job)
        m_pending = 0;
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
            worker->giveup(id);
            QString out = text;
            if (stopped) {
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
