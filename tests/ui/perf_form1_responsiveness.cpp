// How promptly the window serves a burst of requests, one after the other as
// a screen reader sends them when it reads the whole window, during a
// download, against the same burst at rest. A timing check: the program is
// labelled perf and runs apart from the functional tests.

#include "download/download_texts.h"
#include "sim/simulator_thread.h"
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

// The burst with the window at rest, in its event loop.
qint64 burstAtRestUs()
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
    return burst.served() == Requests ? burst.elapsedUs() : -1;
}

} // namespace

class TestForm1Responsiveness : public QObject
{
    Q_OBJECT

private slots:
    void burstDuringADownload_data()
    {
        QTest::addColumn<bool>("sending"); // false: waiting for the bootloader
        QTest::addColumn<int>("timesRest"); // the bound, in times the burst at rest
        // A wait for an answer that does not come: the window's own time.
        QTest::newRow("waiting for the bootloader") << false << 2;
        // Lines going out at full speed: the line loop takes its share.
        QTest::newRow("sending at full speed") << true << 4;
    }

    void burstDuringADownload()
    {
        QFETCH(bool, sending);
        QFETCH(int, timesRest);
        // Com 1: the simulated target when sending, else a line on which no
        // bootloader ever answers, so that the download waits until Cancel.
        PtyPair silentLine;
        SimulatorThread sim{SimOptions()};
        ScriptedServices test;
        QString device = silentLine.slavePath();
        if (sending) {
            QString error;
            QVERIFY2(sim.start(&error), qPrintable(error));
            device = sim.devicePath();
        }
        QVERIFY(QFile::link(device, test.folder.filePath(QStringLiteral("com1"))));
        ScaledClock clock(10);
        Form1Services services = test.services();
        services.clock = &clock;
        Form1 w(services);
        w.StartUp();
        test.prompt.boxes.clear();
        HexFileBuilder hex;
        // Long enough to outlast the burst many times over.
        hex.addData(0, QByteArray(sending ? 16 * 8000 : 32, '\x5a'));
        const QString app = test.folder.filePath(QStringLiteral("app.hex"));
        QString error;
        QVERIFY2(hex.writeFile(app, &error), qPrintable(error));
        w.Text1->setText(app);
        const QString during = sending ? T::SendingFlash : T::WaitingForActive;

        QList<qint64> rest;
        QList<qint64> busy;
        for (int round = 0; round < Rounds; ++round) {
            rest << burstAtRestUs();
            QVERIFY(rest.last() > 0);
            bool servedDuring = true;
            std::unique_ptr<RequestBurst> burst;
            QTimer watch;
            every10Ms(watch, [&] {
                if (w.Label2->text() != during)
                    return false;
                if (!burst)
                    burst = std::make_unique<RequestBurst>(Requests, [&] {
                        servedDuring = servedDuring && w.Label2->text() == during;
                    });
                if (!burst->finished())
                    return false;
                if (!sending)
                    QTest::mouseClick(w.Command4, Qt::LeftButton);
                return true;
            });
            if (sending)
                sim.reset();
            QTest::mouseClick(sending ? w.Command2 : w.Command6, Qt::LeftButton);
            QVERIFY(burst);
            QTRY_VERIFY(burst->finished());
            QCOMPARE(burst->served(), Requests);
            QVERIFY2(servedDuring, "the download ended before the burst");
            if (sending)
                QCOMPARE(test.prompt.texts(), QStringList{T::FlashSuccess});
            test.prompt.boxes.clear();
            busy << burst->elapsedUs();
        }
        const QString figures = QStringLiteral("%1 requests: %2 us at rest, %3 us during the download (medians of %4)")
                                    .arg(Requests)
                                    .arg(median(rest))
                                    .arg(median(busy))
                                    .arg(Rounds);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(median(busy) <= timesRest * median(rest), qPrintable(figures));
    }
};

QTEST_MAIN(TestForm1Responsiveness)
#include "perf_form1_responsiveness.moc"
