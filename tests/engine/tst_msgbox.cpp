// The message boxes of the program: what they show is the text they were given, as text.
#include "core/msg.h"
#include "engine/msgbox_widgets.h"
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextDocument>
#include <QtTest>

class TstMsgbox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        install_widget_msgbox();
        set_msg_attended(true);
    }
    void cleanupTestCase()
    {
        set_msgsink(nullptr);
        set_msg_attended(false);
    }

    // A message may carry names and texts from rules, files or web pages: markup in them is
    // shown as typed, never laid out (no pictures loaded, no tables built, no links).
    void markupIsShownAsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("bold and picture") << "“<b>粗体</b><img src=\"file:///etc/hostname\">”尚未关联采集页";
        QTest::newRow("table") << "<table><tr><td>格</td></tr></table>";
        QTest::newRow("link") << "<a href=\"http://127.0.0.1/\">点此</a>";
        QTest::newRow("entities") << "a &amp; b &lt; c";
        QTest::newRow("plain") << "确定删除？";
    }
    void markupIsShownAsText()
    {
        QFETCH(QString, text);
        QString shown;
        QTimer answerer;
        answerer.setInterval(20);
        connect(&answerer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            answerer.stop();
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            QVERIFY(label);
            // What the user reads: the label's text as the label lays it out.
            const bool rich = label->textFormat() == Qt::RichText ||
                              (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
            QTextDocument doc;
            if (rich)
                doc.setHtml(label->text());
            else
                doc.setPlainText(label->text());
            shown = doc.toPlainText();
            box->button(QMessageBox::Ok)->click();
        });
        answerer.start();
        QVERIFY(msgbox(text, QStringLiteral("提示")));
        QCOMPARE(shown, text);
    }

    // A short message under a long title: the box is wide enough for the title as the window
    // manager writes it (bold, between the window's icon and its buttons), not cut to "W…".
    void boxIsAsWideAsItsTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("program title") << "Wordharvest3 基础版 v3.1.11";
        QTest::newRow("short caption") << "提示";
    }
    void boxIsAsWideAsItsTitle()
    {
        QFETCH(QString, title);
        int width = 0, need = 0;
        QTimer answerer;
        answerer.setInterval(20);
        connect(&answerer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            answerer.stop();
            QFont bold = box->font();
            bold.setBold(true);
            need = QFontMetrics(bold).horizontalAdvance(box->windowTitle()) + 110;
            width = box->width();
            box->button(QMessageBox::Ok)->click();
        });
        answerer.start();
        QVERIFY(msgbox(QStringLiteral("完成"), title));
        QVERIFY2(width >= need, qPrintable(QString("%1 < %2").arg(width).arg(need)));
    }
};

QTEST_MAIN(TstMsgbox)
#include "tst_msgbox.moc"
