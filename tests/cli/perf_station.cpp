// How fast the station's runs are, against the run of one board on the same
// machine in the same test: several boards at once, and the quick end. These
// are timing checks, run apart from the functional tests (ctest label perf):
// a loaded machine may miss them without anything being wrong.

#include "sim/simulator_thread.h"
#include "support/cli_test_files.h"
#include "support/hex_file_builder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {

CliResult runCli(const QStringList &arguments)
{
    return runCliProgram(cliProgram(), arguments, 60000);
}

} // namespace

class PerfStation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(QFile::exists(cliProgram())); }

    // Three boards at once, each answering every line 2 ms late, take about
    // the time of one: the downloads run side by side, not one after another.
    void threeBoardsTakeTheTimeOfOne()
    {
        QTemporaryDir dir;
        const QString file = writeHexFile(dir, QStringLiteral("station.hex"), patternBytes(16 * 300, 4));
        SimOptions options;
        options.faults.answerDelayMs = 2;
        std::vector<std::unique_ptr<SimulatorThread>> targets;
        for (int i = 0; i < 3; ++i)
            targets.push_back(startSimulator(options));

        const CliResult one = runCli({"--port", targets.at(0)->devicePath(), "--flash", file, "--quick-end",
                                      "--quiet"});
        QVERIFY2(one.exitCode == 0, qPrintable(describe(one)));
        targets.at(0)->reset();

        QStringList arguments{"--flash", file, "--quick-end", "--on-error", "stop", "--quiet"};
        for (const auto &target : targets)
            arguments << "--port" << target->devicePath();
        const CliResult three = runCli(arguments);
        QVERIFY2(three.exitCode == 0, qPrintable(describe(three)));
        qInfo("one board %lld ms, three boards %lld ms", one.elapsedMs, three.elapsedMs);
        QVERIFY2(three.elapsedMs < one.elapsedMs * 16 / 10,
                 qPrintable(QStringLiteral("one %1 ms, three %2 ms").arg(one.elapsedMs).arg(three.elapsedMs)));
    }

    // The run ends at the bootloader's end answer, by default as with
    // --quick-end, well before the full wait of 2 to 3 s (--full-end-wait).
    void quickEndEndsAtTheAnswer_data()
    {
        QTest::addColumn<QStringList>("option");
        QTest::newRow("default") << QStringList();
        QTest::newRow("--quick-end") << QStringList{"--quick-end"};
    }

    void quickEndEndsAtTheAnswer()
    {
        QFETCH(QStringList, option);
        // Reset by its user once the program waits, as in the functional test.
        constexpr int ResetAfterOpenMs = 300;
        SimOptions options;
        options.resetAfterOpenMs = ResetAfterOpenMs;
        auto target = startSimulator(options);
        const QString sample = QFINDTESTDATA("../../samples/application.hex");
        QVERIFY(!sample.isEmpty());
        const CliResult result =
            runCli(QStringList{"--wait", "--port", target->devicePath(), "--flash", sample, "--quiet"} + option);
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        qInfo("quick end run %lld ms", result.elapsedMs);
        QVERIFY2(result.elapsedMs < ResetAfterOpenMs + 1000, qPrintable(describe(result)));
    }
};

QTEST_GUILESS_MAIN(PerfStation)
#include "perf_station.moc"
