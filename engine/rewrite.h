#pragma once
#include <QMutex>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <atomic>
#include <functional>

// The rewrite ("伪原创"): synonym replacement and paragraph shuffling, run on a worker
// thread of its own while the GUI thread waits and pumps events.

struct SynLine {
    QString word;          // the word to find, in any case
    QStringList choices;   // empty: delete the word; one: its replacement; more: drawn per piece
};

// Lines separated by CR, LF or CR LF; a line whose separator does not occur after its first
// character is ignored.
QList<SynLine> syn_parse(const QString &table, const QString &separator);
// Applies the lines in order, each on the result of the ones before, to 100,000-character
// pieces of the text.  Stops early (returning the text as far as it got) when stop is set, or
// at a line that would make the text longer than net_replylimit characters (or than it was).
// A random number in [0, bound).
using RandomBounded = std::function<quint32(quint32 bound)>;
RandomBounded random_from(QRandomGenerator &rng);

QString syn_apply(const QString &text, const QList<SynLine> &lines, const RandomBounded &random,
                  const std::atomic_bool *stop = nullptr);
// Moves up to (paragraphs div 10 + 1) * level paragraphs (at most paragraphs - 1) of each
// "#-0-#" page to random places; paragraphs begin at "<p" and "<br".
QString para_shuffle(const QString &text, int level, const RandomBounded &random, const std::atomic_bool *stop = nullptr);

// The job record of the worker.
struct TRsynword {
    QString sourcetxt;
    QString synwords;
    int psortlevel = 0;
    QString wordsplit = QStringLiteral("=");
};

// The worker.  Jobs are numbered: a result is handed back with the number of its job, so the
// late result of an abandoned job never lands in a later one, and a new job waits until the
// worker has given up the abandoned one.  All shared state is behind the mutex.
class Tsynthread : public QThread {
    Q_OBJECT
public:
    explicit Tsynthread(QObject *parent = nullptr);
    ~Tsynthread() override;

    // Hands a job over (starting the thread on first use); answers the job's number.
    quint64 beginsyn(const TRsynword &job, quint32 seed);
    // True once the job of that number is done; its result goes to result.
    bool take(quint64 job, QString &result);
    // Asks the worker to give up the job of that number.  False when the worker had not taken
    // it up yet: it is withdrawn, and no result of it will come.
    bool giveup(quint64 job);
    bool busy() const;
    void shutdown();

protected:
    void run() override;

private:
    mutable QMutex m_lock;
    QWaitCondition m_wake;
    TRsynword m_job;
    quint32 m_seed = 0;
    quint64 m_pending = 0;   // number of the job waiting to be worked, 0 none
    quint64 m_working = 0;   // number of the job being worked, 0 none
    quint64 m_doneid = 0;    // number of the job whose result is in m_result
    QString m_result;
    std::atomic_bool m_stop{false};
    bool m_quit = false;
    quint64 m_counter = 0;
};

// GUI side: rewrites text with the synonym table and the shuffle strength on the worker,
// waiting with the transfer time-out and honouring Stop.  Answers the rewritten text, or
// the text itself when there is nothing to do or the wait was given up.
QString dosynword(Tsynthread *worker, const QString &text, const QString &synwords, const QString &wordsplit,
                  int psortlevel);

// The main window's worker, made on first use (the window makes it when it is created) and
// freed when the window closes.
Tsynthread *synthread();
void synthread_free();
// Closing while a job still waits on the worker: the worker is told to stop and left to the
// application, which frees it at exit, so the waiting job never touches a freed object.
void synthread_detach();
// dosynword on the main window's worker.
QString dosynword(const QString &text, const QString &synwords, const QString &wordsplit, int psortlevel);
