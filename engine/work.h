#pragma once
#include <QMainWindow>

// The main window.  Its views, tree and commands are built in their own files.
class TFrm_work : public QMainWindow {
    Q_OBJECT
public:
    explicit TFrm_work(QWidget *parent = nullptr);
    ~TFrm_work() override;
};

extern TFrm_work *Frm_work;
