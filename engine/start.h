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
