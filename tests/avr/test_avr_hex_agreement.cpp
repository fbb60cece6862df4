// Our bootloader on the emulated ATmega328P and the program's Intel HEX
// reader agree on every file of the table the simulated target is checked
// with (tests/hex): what the reader refuses, the bootloader does not take
// whole, and the other way round, but for the files whose fault only the
// line shows, which a target must take.

#include "avr/avr_rig.h"
#include "support/hex_agreement_cases.h"
#include "support/raw_pty_host.h"

#include <QFile>
#include <QTest>

namespace {

// Time for an answer that comes; a record that gets none costs this once.
constexpr int AnswerMs = 2000;

} // namespace

class TestAvrHexAgreement : public QObject
{
    Q_OBJECT

    AvrTarget m_target;
    RawPtyHost m_host;

private slots:
    // One chip for the whole table: each file starts a download of its own,
    // and the table writes nothing at the reset vector, so no application
    // starts between them.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(AvrFirmware::bootloader()), qPrintable(AvrFirmware::bootloader()));
        QVERIFY(m_target.start({AvrFirmware::bootloader()}));
        QVERIFY2(m_host.open(m_target.port()), qPrintable(m_target.port()));
    }

    void readerAndBootloader_data() { addHexAgreementRows(); }

    void readerAndBootloader()
    {
        QFETCH(int, index);
        const HexAgreementCase c = hexAgreementCases().at(index);
        QVERIFY(m_host.write("@&$"));
        QVERIFY2(m_host.readUntil("?V1.3", AnswerMs * 2).endsWith("?V1.3"), qPrintable(m_target.describe()));
        QByteArray answers;
        for (const QByteArray &line : c.lines) {
            QVERIFY(m_host.write(line + "\r\n"));
            answers += m_host.readCount(1, AnswerMs);
        }
        const QString disagreement = hexDisagreement(c, QStringLiteral("the bootloader"), answers);
        QVERIFY2(disagreement.isEmpty(), qPrintable(disagreement));
        // A line answered twice (a record cut short by the next start code,
        // then the one it started) leaves the end answer unread, and the
        // bootloader may still be writing the page: like any host, the next
        // case waits for the end answer. The chip's UART would lose the
        // start sequence sent meanwhile.
        const auto endAnswered = [](const QByteArray &got) { return got.contains('@') || got.contains('#'); };
        if (!endAnswered(answers))
            m_host.readWhile([&](const QByteArray &got) { return !endAnswered(got); }, AnswerMs);
    }

    void cleanupTestCase()
    {
        m_host.close();
        QVERIFY2(m_target.finish(), qPrintable(m_target.describe()));
    }
};

QTEST_GUILESS_MAIN(TestAvrHexAgreement)
#include "test_avr_hex_agreement.moc"
