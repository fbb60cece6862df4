// The program's Intel HEX reader and the simulated target's own reading of
// records agree on every file of one table: what the reader refuses, the
// target does not take whole, and the other way round, but for the files
// whose fault only the line shows, which a target must take. The same table
// goes to our bootloader on the emulated chip in tests/avr.

#include "support/hex_agreement_cases.h"

#include "sim/simulated_target.h"

#include <QTest>

namespace {

// Everything the target answers to a file sent right after the
// start-download sequence, incomplete records given time to be answered.
QByteArray simulatorAnswers(const QByteArray &text)
{
    SimOptions options;
    options.startInBootloader = true;
    SimulatedTarget target(options, 0);
    target.hostOpened(0);
    target.receive("@&$", 0);
    target.takeOutputs();
    target.receive(text, 1000);
    target.advance(60'000'000);
    QByteArray answers;
    for (const TargetOutput &output : target.takeOutputs()) {
        if (output.kind == TargetOutput::Kind::Send)
            answers += output.bytes;
    }
    return answers;
}

} // namespace

class TestHexAgreement : public QObject
{
    Q_OBJECT

private slots:
    void readerAndSimulator_data() { addHexAgreementRows(); }

    void readerAndSimulator()
    {
        QFETCH(int, index);
        const HexAgreementCase c = hexAgreementCases().at(index);
        const QString disagreement = hexDisagreement(c, QStringLiteral("the simulator"), simulatorAnswers(c.text()));
        QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
    }
};

QTEST_GUILESS_MAIN(TestHexAgreement)
#include "test_hex_agreement.moc"
