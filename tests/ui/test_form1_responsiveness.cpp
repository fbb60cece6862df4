// How promptly the window serves a burst of requests, one after the other as
// a screen reader sends them when it reads the whole window, while a download
// waits for the bootloader, against the same burst at rest. A timing check:
// the program is labelled perf and runs apart from the functional tests.

#include "download/download_texts.h"
#include "support/hex_file_builder.h"
#include "support/pty_pair.h"
#include "support/request_burst.h"
#include "support/scaled_clock.h"
#include "support/scripted_services.h"
#include "ui/form1.h"

#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>

namespace T = DownloadTexts;

namespace {

constexpr int Requests = 500;
constexpr int Rounds = 3;

qint64 median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs step every few milliseconds until it returns true.
void every10Ms(QTimer &timer, std::function<bool()> step)
{
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&timer, step] {
        if (step())
            timer.stop();
    });
    timer.start();
}

} // namespace

class TestForm1Responsiveness : public QObject
{
    Q_OBJECT

private slots:
    void burstWhileWaitingWithinTwiceTheBurstAtRest()
    {
        // Com 1 is a line on which no bootloader ever answers: a download
        // that waits for one waits until Cancel.
        PtyPair line;
        QVERIFY2(line.isOpen(), qPrintable(line.errorString()));
        ScriptedServices test;
        QVERIFY(QFile::link(line.slavePath(), test.folder.filePath(QStringLiteral("com1"))));
        ScaledClock clock(10);
        Form1Services services = test.services();
        services.clock = &clock;
        Form1 w(services);
        w.StartUp();
        HexFileBuilder hex;
        hex.addData(0, QByteArray(32, '\x5a'));
        const QString app = test.folder.filePath(QStringLiteral("app.hex"));
        QString error;
        QVERIFY2(hex.writeFile(app, &error), qPrintable(error));
        w.Text1->setText(app);

        QList<qint64> rest;
        QList<qint64> waiting;
        for (int round = 0; round < Rounds; ++round) {
            {
                RequestBurst burst(Requests);
                QEventLoop loop;
                QTimer poll;
                every10Ms(poll, [&] {
                    if (burst.finished())
                        loop.quit();
                    return burst.finished();
                });
                loop.exec();
                QCOMPARE(burst.served(), Requests);
                rest << burst.elapsedUs();
            }
            std::unique_ptr<RequestBurst> burst;
            bool waitedThroughout = true;
            QTimer watch;
            every10Ms(watch, [&] {
                if (w.Label2->text() != T::WaitingForActive)
                    return false;
                if (!burst)
                    burst = std::make_unique<RequestBurst>(Requests, [&] {
                        waitedThroughout = waitedThroughout && w.Label2->text() == T::WaitingForActive;
                    });
                if (!burst->finished())
                    return false;
                QTest::mouseClick(w.Command4, Qt::LeftButton);
                return true;
            });
            QTest::mouseClick(w.Command6, Qt::LeftButton);
            QVERIFY(burst);
            QCOMPARE(burst->served(), Requests);
            QVERIFY(waitedThroughout);
            waiting << burst->elapsedUs();
        }
        const qint64 restUs = median(rest);
        const qint64 waitingUs = median(waiting);
        const QString figures = QStringLiteral("%1 requests: %2 us at rest, %3 us while the download waits (medians of %4)")
                                    .arg(Requests)
                                    .arg(restUs)
                                    .arg(waitingUs)
                                    .arg(Rounds);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(waitingUs <= 2 * restUs, qPrintable(figures));
    }
};

QTEST_MAIN(TestForm1Responsiveness)
#include "test_form1_responsiveness.moc"
