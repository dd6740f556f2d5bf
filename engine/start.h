#pragma once
#include <QWidget>

class QLabel;

// The launcher: a small always-on-top window whose panel caption tells the start-up
// state, and the self-test that decides whether the program may run.
class TFrm_start : public QWidget {
    Q_OBJECT
public:
    explicit TFrm_start(QWidget *parent = nullptr);
    // True when the program may continue.
    bool start();
    QString status() const;

private:
    void setStatus(const QString &text);
    bool refuse(const QString &status, const QString &message);
    QLabel *Panel1 = nullptr;
};

// The program's folder for work copies (an import's copy of the chosen configuration): inside the
// program folder, so that the copies stay beside what they copy, and emptied at every start, so
// that a program stopped halfway leaves nothing behind for good.
QString work_dir();
// Removes the files of the work folder; the start-up runs it once this copy of the program holds
// the folder (no other copy can be using them).
void work_dir_clear();
