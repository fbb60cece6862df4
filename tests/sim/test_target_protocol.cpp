// The simulated target's protocol logic driven directly, with synthetic time:
// no thread, no pseudo-terminal, no waiting. Every answer is checked with the
// exact microsecond at which it is due.

#include "support/hex_file_builder.h"

#include "sim/simulated_target.h"

#include <QTest>

Q_DECLARE_METATYPE(FaultOptions)
Q_DECLARE_METATYPE(SimOptions)

namespace {

// One answer as the target puts it on the line.
struct Due
{
    qint64 us;
    QByteArray bytes;
    bool operator==(const Due &) const = default;
};

QList<Due> sends(const QList<TargetOutput> &outputs)
{
    QList<Due> due;
    for (const TargetOutput &output : outputs) {
        if (output.kind == TargetOutput::Kind::Send)
            due.append({output.dueUs, output.bytes});
    }
    return due;
}

// The answers in order, as one string: "~~-~@".
QByteArray answers(const QList<TargetOutput> &outputs)
{
    QByteArray all;
    for (const Due &due : sends(outputs))
        all += due.bytes;
    return all;
}

QByteArray dataRecord(quint16 address, int bytes, char fill = 0x5A)
{
    return HexFileBuilder::record(0x00, address, QByteArray(bytes, fill));
}

// A target in its bootloader that has answered the start-download sequence
// at time 0; its outputs so far are taken.
SimOptions receivingOptions(const FaultOptions &faults = {})
{
    SimOptions options;
    options.startInBootloader = true;
    options.faults = faults;
    return options;
}

void startReceiving(SimulatedTarget &target)
{
    target.hostOpened(0);
    target.receive("@&$", 0);
    target.takeOutputs();
}

SimulatedTarget receivingTarget(const FaultOptions &faults = {})
{
    SimulatedTarget target(receivingOptions(faults), 0);
    startReceiving(target);
    return target;
}

} // namespace

namespace QTest {
template<>
char *toString(const Due &due)
{
    return qstrdup(QByteArray::number(due.us) + " us: \"" + due.bytes.toPercentEncoding() + '"');
}
} // namespace QTest

class TestTargetProtocol : public QObject
{
    Q_OBJECT

private slots:
    // The jump command starts the bootloader; what arrives while it starts is
    // lost; it announces itself when its start-up time is over.
    void jumpAndStartUp()
    {
        SimOptions options;
        options.startupMs = 50;
        SimulatedTarget target(options, 0);
        target.hostOpened(0);
        target.receive("x$", 1000);
        QCOMPARE(target.status().state, TargetState::StartingUp);
        QCOMPARE(target.status().jumps, 1);
        QCOMPARE(target.nextDeadlineUs(), 51000);

        target.receive("@&$", 20000);
        QCOMPARE(target.status().droppedBytes, 3);
        target.advance(50999);
        QVERIFY(target.takeOutputs().isEmpty());
        target.advance(51000);
        QCOMPARE(sends(target.takeOutputs()), QList<Due>{Due({51000, "^"})});
        QCOMPARE(target.status().state, TargetState::BootloaderIdle);
        QCOMPARE(target.nextDeadlineUs(), -1);
    }

    void readyAnswer_data()
    {
        QTest::addColumn<SimOptions>("options");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("dueUs");
        SimOptions plain;
        plain.startInBootloader = true;
        QTest::newRow("with a version, at once") << plain << QByteArray("?V1.3") << qint64(300);
        SimOptions old = plain;
        old.hasVersion = false;
        QTest::newRow("without a version") << old << QByteArray("?") << qint64(300);
        SimOptions slow = plain;
        slow.faults.answerDelayMs = 7;
        QTest::newRow("7 ms later") << slow << QByteArray("?V1.3") << qint64(7300);
    }

    void readyAnswer()
    {
        QFETCH(SimOptions, options);
        QFETCH(QByteArray, answer);
        QFETCH(qint64, dueUs);
        SimulatedTarget target(options, 0);
        // The active character of the reset waits for a host.
        const QList<TargetOutput> atReset = target.takeOutputs();
        QCOMPARE(atReset.size(), 1);
        QVERIFY(atReset[0].keepUntilHostOpens);

        target.hostOpened(100);
        target.receive("@&", 200);
        QVERIFY(target.takeOutputs().isEmpty());
        target.receive("$", 300);
        QCOMPARE(sends(target.takeOutputs()), QList<Due>{Due({dueUs, answer})});
        QCOMPARE(target.status().state, TargetState::Receiving);
    }

    // Records of one flash file, with the faults that change their answers.
    void recordAnswers_data()
    {
        QTest::addColumn<FaultOptions>("faults");
        QTest::addColumn<QList<QByteArray>>("records");
        QTest::addColumn<QByteArray>("answers");
        QTest::addColumn<int>("lastRecordNumber");
        QTest::addColumn<int>("stored");

        const QByteArray first = dataRecord(0x0000, 16);
        const QByteArray second = dataRecord(0x0010, 16);
        const QByteArray end = HexFileBuilder::endOfFileRecord();
        QTest::newRow("all taken") << FaultOptions{} << QList{first, second, end} << QByteArray("~~@") << 3 << 2;

        FaultOptions checksum;
        checksum.checksumErrorRecord = 2;
        QTest::newRow("checksum error, then the resend is taken")
            << checksum << QList{first, second, second, end} << QByteArray("~-~#") << 3 << 2;

        FaultOptions silent;
        silent.silentRecord = 1;
        QTest::newRow("no answer, lost on the wire: no error")
            << silent << QList{first, first, second, end} << QByteArray("~~@") << 3 << 2;

        FaultOptions page;
        page.pageErrorRecord = 2;
        QTest::newRow("page error is final") << page << QList{first, second, end} << QByteArray("~%#") << 3 << 1;

        QTest::newRow("a bad checksum in the file, then another text")
            << FaultOptions{} << QList{HexFileBuilder::withBadChecksum(first), first, end} << QByteArray("-~#") << 3
            << 1;
        QTest::newRow("an address record and a start address")
            << FaultOptions{}
            << QList{HexFileBuilder::record(0x04, 0, QByteArray("\x00\x01", 2)), first,
                     HexFileBuilder::record(0x05, 0, QByteArray(4, '\0')), end}
            << QByteArray("~~~@") << 4 << 1;
    }

    void recordAnswers()
    {
        QFETCH(FaultOptions, faults);
        QFETCH(QList<QByteArray>, records);
        QFETCH(QByteArray, answers);
        QFETCH(int, lastRecordNumber);
        QFETCH(int, stored);
        SimulatedTarget target = receivingTarget(faults);

        qint64 now = 1000;
        QList<TargetOutput> outputs;
        for (const QByteArray &record : records) {
            target.receive(record + "\r\n", now);
            outputs += target.takeOutputs();
            now += 1000;
        }

        QCOMPARE(::answers(outputs), answers);
        QCOMPARE(target.status().recordNumber, lastRecordNumber);
        QCOMPARE(target.status().files.size(), 1);
        QCOMPARE(target.status().files[0].stored, stored);
        QVERIFY(target.status().files[0].ended);
        QCOMPARE(target.status().state, TargetState::BootloaderIdle);
    }

    // A record that stops arriving is answered as malformed after exactly
    // the silence the options give.
    void incompleteRecordAfterSilence()
    {
        SimOptions options = receivingOptions();
        options.incompleteRecordMs = 300;
        SimulatedTarget target(options, 0);
        startReceiving(target);
        target.receive(":1000", 5000);
        target.receive("00", 7000);
        QCOMPARE(target.nextDeadlineUs(), 307000);
        target.advance(306999);
        QVERIFY(target.takeOutputs().isEmpty());
        target.advance(400000);
        QCOMPARE(sends(target.takeOutputs()), QList<Due>{Due({307000, "-"})});
        QCOMPARE(target.status().checksumErrorAnswers, 1);
    }

    // The answer to the record that fills a flash page waits for the page
    // write; so does the end of the file while a page is still pending.
    void pageWriteTime()
    {
        SimulatedTarget target = receivingTarget({.pageWriteMs = 5, .pageSize = 32});
        target.receive(dataRecord(0x0000, 16) + "\r\n", 1000);
        target.receive(dataRecord(0x0010, 16) + "\r\n", 2000);
        target.receive(dataRecord(0x0020, 16) + "\r\n", 8000);
        target.receive(HexFileBuilder::endOfFileRecord() + "\r\n", 9000);
        QCOMPARE(sends(target.takeOutputs()),
                 QList<Due>({{1000, "~"}, {7000, "~"}, {8000, "~"}, {14000, "@"}}));
    }

    // XOFF leaves with the answer it follows; XON after the hold time.
    void xoffHold()
    {
        SimulatedTarget target = receivingTarget({.xoffRecord = 1, .xoffHoldMs = 20});
        target.receive(dataRecord(0, 16), 1000);
        QCOMPARE(sends(target.takeOutputs()), QList<Due>({{1000, "~\x13"}, {21000, "\x11"}}));
        // A byte that arrives while XOFF holds is a flow violation.
        target.receive("\r", 10000);
        target.receive("\n", 21000);
        QCOMPARE(target.status().flowViolations, 1);
    }

    // The reset a host's opening brings is that host's: its active character
    // goes to that host, and is lost with it should it have gone by the
    // time the simulator sees the character sent, never kept for the next
    // host. A host gone before the reset was due has none.
    void timedResetAfterTheHostOpens_data()
    {
        QTest::addColumn<qint64>("closedUs"); // -1: still open
        QTest::addColumn<QList<Due>>("sent");
        QTest::newRow("its host still there") << qint64(-1) << QList<Due>{Due({101000, "^"})};
        QTest::newRow("due as its host goes") << qint64(150000) << QList<Due>{Due({101000, "^"})};
        QTest::newRow("its host gone before it") << qint64(50000) << QList<Due>{};
    }

    void timedResetAfterTheHostOpens()
    {
        QFETCH(qint64, closedUs);
        QFETCH(QList<Due>, sent);
        SimOptions options;
        options.resetAfterOpenMs = 100;
        SimulatedTarget target(options, 0);
        target.hostOpened(1000);
        QCOMPARE(target.nextDeadlineUs(), 101000);
        if (closedUs < 0)
            target.advance(101000);
        else
            target.hostClosed(closedUs);
        const QList<TargetOutput> outputs = target.takeOutputs();
        QCOMPARE(sends(outputs), sent);
        for (const TargetOutput &output : outputs)
            QVERIFY(!output.keepUntilHostOpens);
        QCOMPARE(target.status().resets, int(sent.size()));
        QCOMPARE(target.status().state, sent.isEmpty() ? TargetState::Application : TargetState::BootloaderIdle);
        target.advance(1000000);
        QVERIFY(target.takeOutputs().isEmpty());
    }

    // "*!" announces an EEPROM file followed by a flash file; each memory
    // gets its own data.
    void eepromThenFlash()
    {
        SimulatedTarget target = receivingTarget();
        target.receive("*!", 1000);
        target.receive(dataRecord(0x0000, 4, 0x11) + "\r\n" + HexFileBuilder::endOfFileRecord() + "\r\n", 2000);
        target.receive(dataRecord(0x0002, 2, 0x22) + "\r\n" + HexFileBuilder::endOfFileRecord() + "\r\n", 3000);
        QCOMPARE(answers(target.takeOutputs()), QByteArray("~@~@"));
        QCOMPARE(target.status().files.size(), 2);
        QCOMPARE(target.status().files[0].memory, FileSummary::Memory::Eeprom);
        QCOMPARE(target.status().files[1].memory, FileSummary::Memory::Flash);
        QCOMPARE(target.eeprom().bytes(), QByteArray(4, 0x11));
        QCOMPARE(target.flash().bytes(), QByteArray("\xFF\xFF\x22\x22"));
    }

    // After the record named, the device is gone: its answer, then the
    // vanishing; nothing it receives afterwards is answered.
    void vanishes()
    {
        SimulatedTarget target = receivingTarget({.vanishRecord = 1});
        target.receive(dataRecord(0, 16) + "\r\n", 1000);
        const QList<TargetOutput> outputs = target.takeOutputs();
        QCOMPARE(outputs.size(), 2);
        QCOMPARE(outputs[0].bytes, QByteArray("~"));
        QCOMPARE(outputs[1].kind, TargetOutput::Kind::Vanish);
        QCOMPARE(target.status().state, TargetState::Vanished);
        target.receive(dataRecord(0x10, 16) + "\r\n", 2000);
        target.reset(3000);
        QVERIFY(target.takeOutputs().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTargetProtocol)
#include "test_target_protocol.moc"
