// The CRC question on the simulated target, as our AVR bootloader answers
// it: announced with " crc" after the version and answered only with
// --question crc; "=F0,7000\r" asks for the CRC-32 of a range of the flash
// ("E": the EEPROM). And --stale-byte, a target that leaves a byte of each
// page it writes unchanged while saying all went well: only the CRC shows it.

#include "support/hex_file_builder.h"
#include "support/raw_pty_host.h"

#include "sim/sim_command_line.h"
#include "sim/simulator_thread.h"

#include <QTest>

#include <memory>

namespace {

constexpr int Patience = 2000;  // ms: an answer that is due comes well within this
constexpr quint32 FlashSize = 0x8000;
constexpr quint32 EepromSize = 0x400;

QByteArray patternData(int size, int seed)
{
    QByteArray data(size, 0);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 13 + seed * 29 + (i >> 7)) & 0xFF);
    return data;
}

// CRC-32 as zip computes it, written out here so that the simulator's own
// is checked against an independent one.
quint32 zipCrc(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

QByteArray crcAnswer(const QByteArray &bytes)
{
    return "=" + QByteArray::number(zipCrc(bytes), 16).rightJustified(8, '0').toUpper() + "\r\n";
}

SimOptions simOptions(bool question, bool staleByte = false)
{
    SimOptions options;
    options.startInBootloader = true;
    options.answersCrcQuestion = question;
    options.faults.staleByte = staleByte;
    options.flashSize = FlashSize;
    options.eepromSize = EepromSize;
    return options;
}

std::unique_ptr<SimulatorThread> startSim(const SimOptions &options)
{
    auto sim = std::make_unique<SimulatorThread>(options);
    QString error;
    if (!sim->start(&error)) {
        qWarning("cannot start the simulator: %s", qPrintable(error));
        return nullptr;
    }
    return sim;
}

// The active character on opening, then the ready answer, whole.
QByteArray openAndHandshake(SimulatorThread &sim, RawPtyHost &host, const QByteArray &ready)
{
    if (!host.open(sim.devicePath()) || host.readUntil("^", Patience) != "^")
        return "(no active character)";
    host.write("@&$");
    return host.readUntil(ready, Patience);
}

QByteArray sendRecords(RawPtyHost &host, const QList<QByteArray> &records)
{
    QByteArray answers;
    for (const QByteArray &record : records) {
        host.write(record + "\r\n");
        answers += host.readCount(1, Patience);
    }
    return answers;
}

QByteArray ask(RawPtyHost &host, const QByteArray &question, int patienceMs = Patience)
{
    host.write(question);
    return host.readUntil("\r\n", patienceMs);
}

// The application (two separate runs) and the EEPROM text the downloads
// of these tests write.
const QByteArray FirstRun = patternData(0x300, 1);
const QByteArray SecondRun = patternData(0x90, 2);
constexpr quint32 SecondRunAt = 0x1A40;
const QByteArray EepromText = "Hello from the EEPROM";

HexFileBuilder applicationHex()
{
    HexFileBuilder hex;
    hex.addData(0, FirstRun).addData(SecondRunAt, SecondRun);
    return hex;
}

QByteArray applicationFlash()
{
    QByteArray flash(FlashSize, char(0xFF));
    flash.replace(0, FirstRun.size(), FirstRun);
    flash.replace(SecondRunAt, SecondRun.size(), SecondRun);
    return flash;
}

} // namespace

class TestSimQuestion : public QObject
{
    Q_OBJECT

private slots:
    // The ready answer carries " crc" only when the target answers the
    // question; without a version, the ready character alone.
    void announcement_data()
    {
        QTest::addColumn<bool>("question");
        QTest::addColumn<bool>("hasVersion");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("default: none") << false << true << QByteArray("?V1.3~");
        QTest::newRow("with the question") << true << true << QByteArray("?V1.3 crc~");
        QTest::newRow("with the question, without a version") << true << false << QByteArray("?~");
    }
    void announcement()
    {
        QFETCH(bool, question);
        QFETCH(bool, hasVersion);
        QFETCH(QByteArray, expected);
        SimOptions options = simOptions(question);
        options.hasVersion = hasVersion;
        auto sim = startSim(options);
        QVERIFY(sim);
        RawPtyHost host;
        QVERIFY(host.open(sim->devicePath()));
        QCOMPARE(host.readUntil("^", Patience), "^");
        host.write("@&$");
        // The record's answer closes the ready answer: nothing else between.
        host.write(applicationHex().records().first() + "\r\n");
        QCOMPARE(host.readUntil("~", Patience), expected);
    }

    // After a download of an EEPROM file and an application, each question
    // (and a plain one after it, to show the target still listens).
    void questions_data()
    {
        QTest::addColumn<QByteArray>("question");
        QTest::addColumn<int>("start");  // -1: the question is flawed
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("eeprom");
        QTest::newRow("the application's section") << QByteArray("=F0,7000\r") << 0 << 0x7000 << false;
        QTest::newRow("the whole flash") << QByteArray("=F0,8000\r") << 0 << int(FlashSize) << false;
        QTest::newRow("the second run, lower-case digits") << QByteArray("=F1a40,90\r") << 0x1A40 << 0x90 << false;
        QTest::newRow("eight digits each") << QByteArray("=F000002FF,00000002\r") << 0x2FF << 2 << false;
        QTest::newRow("no bytes") << QByteArray("=F100,0\r") << 0x100 << 0 << false;
        QTest::newRow("the EEPROM text") << QByteArray("=E0,15\r") << 0 << 0x15 << true;
        QTest::newRow("the whole EEPROM") << QByteArray("=E0,400\r") << 0 << int(EepromSize) << true;
        QTest::newRow("flawed: unknown memory") << QByteArray("=X0,10\r") << -1 << 0 << false;
        QTest::newRow("flawed: lower-case memory") << QByteArray("=f0,10\r") << -1 << 0 << false;
        QTest::newRow("flawed: no start") << QByteArray("=F,10\r") << -1 << 0 << false;
        QTest::newRow("flawed: no length") << QByteArray("=F0,\r") << -1 << 0 << false;
        QTest::newRow("flawed: nine digits") << QByteArray("=F000000000,10\r") << -1 << 0 << false;
        QTest::newRow("flawed: not a digit") << QByteArray("=F0,1g\r") << -1 << 0 << false;
        QTest::newRow("flawed: one byte beyond the flash") << QByteArray("=F7F00,101\r") << -1 << 0 << false;
        QTest::newRow("flawed: length wraps around") << QByteArray("=F10,FFFFFFFF\r") << -1 << 0 << false;
        QTest::newRow("flawed: beyond the EEPROM") << QByteArray("=E3FF,2\r") << -1 << 0 << true;
        QTest::newRow("flawed: no line end within a second") << QByteArray("=F0,10") << -1 << 0 << false;
    }
    void questions()
    {
        QFETCH(QByteArray, question);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(bool, eeprom);
        auto sim = startSim(simOptions(true));
        QVERIFY(sim);
        RawPtyHost host;
        QCOMPARE(openAndHandshake(*sim, host, "?V1.3 crc"), "?V1.3 crc");
        HexFileBuilder eepromHex;
        eepromHex.addData(0, EepromText);
        host.write("*!");
        const QList<QByteArray> eepromRecords = eepromHex.records();
        QCOMPARE(sendRecords(host, eepromRecords), QByteArray(eepromRecords.size() - 1, '~') + "@");
        const QList<QByteArray> flashRecords = applicationHex().records();
        QCOMPARE(sendRecords(host, flashRecords), QByteArray(flashRecords.size() - 1, '~') + "@");

        QByteArray memory = applicationFlash();
        if (eeprom) {
            memory = QByteArray(EepromSize, char(0xFF));
            memory.replace(0, EepromText.size(), EepromText);
        }
        const QByteArray expected = start < 0 ? QByteArray("=?\r\n") : crcAnswer(memory.mid(start, length));
        QCOMPARE(ask(host, question, 3 * Patience), expected);
        QCOMPARE(ask(host, "\r=F0,7000\r"), crcAnswer(applicationFlash().left(0x7000)));
    }

    // Questions between the records of a download: each covers the records
    // taken so far, and every record is still answered as before.
    void questionsBetweenRecords()
    {
        auto sim = startSim(simOptions(true));
        QVERIFY(sim);
        RawPtyHost host;
        QCOMPARE(openAndHandshake(*sim, host, "?V1.3 crc"), "?V1.3 crc");
        QByteArray answers;
        for (int i = 0; i < 8; ++i) {
            const QByteArray part = FirstRun.mid(i * 0x60, 0x60);
            HexFileBuilder one;
            one.setEndOfFile(false);
            one.addData(quint32(i * 0x60), part);
            answers += sendRecords(host, one.records());
            QByteArray flash(FlashSize, char(0xFF));
            flash.replace(0, (i + 1) * 0x60, FirstRun.left((i + 1) * 0x60));
            QCOMPARE(ask(host, "=F0,8000\r"), crcAnswer(flash));
        }
        QCOMPARE(answers, QByteArray(answers.size(), '~'));
        QCOMPARE(sendRecords(host, {HexFileBuilder::endOfFileRecord()}), "@");
        QCOMPARE(sim->status().checksumErrorAnswers, 0);
    }

    // Without the question (the default) the target stays as it was: the
    // question is ignored as noise between records, no answer.
    void questionIgnoredWithoutTheOption()
    {
        auto sim = startSim(simOptions(false));
        QVERIFY(sim);
        RawPtyHost host;
        QCOMPARE(openAndHandshake(*sim, host, "?V1.3"), "?V1.3");
        host.write("=F0,7000\r");
        const QList<QByteArray> records = applicationHex().records();
        QCOMPARE(sendRecords(host, records), QByteArray(records.size() - 1, '~') + "@");
        QVERIFY(sim->flashImage() == applicationFlash().left(SecondRunAt + SecondRun.size()));
    }

    // A stale byte in each page written: every answer says all went well,
    // the first byte of each page that the file changes keeps its old value,
    // and the CRC tells the file's bytes from the target's.
    void staleByteShowsOnlyInTheCrc()
    {
        SimOptions options = simOptions(true, true);
        options.faults.pageSize = 128;
        auto sim = startSim(options);
        QVERIFY(sim);
        RawPtyHost host;
        QCOMPARE(openAndHandshake(*sim, host, "?V1.3 crc"), "?V1.3 crc");
        const QList<QByteArray> records = applicationHex().records();
        QCOMPARE(sendRecords(host, records), QByteArray(records.size() - 1, '~') + "@");
        const QByteArray intended = applicationFlash();
        const QByteArray held = sim->flash().bytes(0, int(FlashSize));
        QVERIFY(ask(host, "=F0,8000\r") != crcAnswer(intended));
        QCOMPARE(ask(host, "=F0,8000\r"), crcAnswer(held));

        // Pages 0 to 5 and the two the second run touches (0x1A00 and
        // 0x1A80): in each, the first byte that is not blank in the file
        // stays blank.
        QList<int> stale;
        for (int i = 0; i < int(FlashSize); ++i) {
            if (held.at(i) != intended.at(i))
                stale.append(i);
        }
        QList<int> expected;
        for (int page = 0; page < int(FlashSize); page += 128) {
            for (int i = page; i < page + 128; ++i) {
                if (intended.at(i) != char(0xFF)) {
                    expected.append(i);
                    break;
                }
            }
        }
        QCOMPARE(expected.size(), 8);
        QCOMPARE(stale, expected);
        for (int at : stale)
            QCOMPARE(quint8(held.at(at)), quint8(0xFF));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("question");
        QTest::addColumn<bool>("staleByte");
        QTest::newRow("neither") << QStringList{} << false << false;
        QTest::newRow("question crc") << QStringList{"--question", "crc"} << true << false;
        QTest::newRow("question none") << QStringList{"--question", "none"} << false << false;
        QTest::newRow("stale byte") << QStringList{"--stale-byte"} << false << true;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, question);
        QFETCH(bool, staleByte);
        SimCommandLine line;
        QString error;
        QVERIFY2(parseSimCommandLine(QStringList{"tarnwick-sim"} + arguments, &line, &error), qPrintable(error));
        QCOMPARE(line.options.answersCrcQuestion, question);
        QCOMPARE(line.options.faults.staleByte, staleByte);
    }

    void commandLineRefusesAnotherQuestion()
    {
        SimCommandLine line;
        QString error;
        QVERIFY(!parseSimCommandLine({"tarnwick-sim", "--question", "md5"}, &line, &error));
        QVERIFY2(error.contains("--question") && error.contains("md5"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestSimQuestion)
#include "test_sim_question.moc"
