// The program's Intel HEX reader and the simulated target's own reading of
// records agree on every file of one table: what the reader refuses, the
// target does not take whole, and the other way round. The same table goes
// to our bootloader on the emulated chip in tests/avr.

#include "support/hex_agreement_cases.h"

#include "hex/intel_hex_reader.h"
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
    void readerAndSimulator_data()
    {
        QTest::addColumn<int>("index");
        const QList<HexAgreementCase> cases = hexAgreementCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases[i].name) << i;
    }

    void readerAndSimulator()
    {
        QFETCH(int, index);
        const HexAgreementCase c = hexAgreementCases().at(index);
        const IntelHex::TextReading reading = IntelHex::readText(c.text());
        // Each bad file is bad in the way the row says, and only that.
        QCOMPARE(reading.problem.has_value(), c.fault.has_value());
        if (c.fault)
            QVERIFY2(reading.problem->fault == *c.fault, qPrintable(reading.problem->text()));

        const QByteArray answers = simulatorAnswers(c.text());
        const bool taken = !answers.isEmpty() && answers == c.answersWhenTaken();
        QVERIFY2(taken == !c.fault, qPrintable(QStringLiteral("the simulator answered \"%1\"%2")
                                                    .arg(QString::fromLatin1(answers),
                                                         reading.problem ? "; the reader: " + reading.problem->text()
                                                                         : QString())));
    }
};

QTEST_GUILESS_MAIN(TestHexAgreement)
#include "test_hex_agreement.moc"
