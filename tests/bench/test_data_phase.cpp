/*
 * Each row of phase_data lays out a conversation as timed pieces, writes it as a trace with
 * traceOf, parses it back with readWireEvents and groups it with exchangesOf. It then hands the
 * exchanges to the reader the row names: hexDataPhase for our bootloader's record-by-record
 * download, or stk500DataPhase for STK500 page writes. A measured row must give a phase whose
 * characters and duration equal those of the pieces marked inPhase. An unmeasured row must give no
 * phase and an error text. The other two tests check the trace format itself and the turning of
 * characters into wire time.
 */
#include "data_phase.h"
#include "wire_trace.h"

#include "sim/escaped_text.h"

#include <QTest>

// The benchmark's reading of the emulated chip's trace: which bytes belong
// to a download's data phase, how long it took and how many characters
// crossed the wire in it. The traces are written as tarnwick-avr writes
// them; each piece says whether it lies in the phase, and the phase's length
// and characters are counted from those pieces.
namespace {

// One read or write on the wire. The seconds value becomes the trace's timestamp and fromHost
// picks the direction. inPhase defaults to false, so pieces written with three values lie outside
// the phase.
struct Piece
{
    double seconds;
    bool fromHost;
    QByteArray bytes;
    bool inPhase = false;
};
using Pieces = QList<Piece>;

// The reader has to pass over the non-wire lines around the pieces. Timestamps are written with
// six decimals, so 0.4 becomes 0.400000.
QByteArray traceOf(const Pieces &pieces)
{
    // Lines of the trace that are not on the wire come between the pieces.
    QByteArray trace = "0.000100 host opened the port\n0.000100 reset (timed)\n0.000200 chip>lost \"^\"\n";
    for (const Piece &piece : pieces)
        trace += QByteArray::number(piece.seconds, 'f', 6) + (piece.fromHost ? " host>chip \"" : " chip>host \"")
                 + escapedText(piece.bytes) + "\"\n";
    return trace + "9.000000 host closed the port\n";
}

// Two 16-byte Intel HEX data records and the end record, each with its CR LF: 45, 45 and 13
// characters.
const QByteArray Record1 = ":100000000C9434000C9446000C9446000C9446006A\r\n";
const QByteArray Record2 = ":100010000C9446000C9446000C9446000C94460048\r\n";
const QByteArray EndRecord = ":00000001FF\r\n";

// An STK500 program-page command: "d", the length 0x0080 high byte first, the memory letter, 128
// bytes of fill and the closing space, 133 bytes in all.
QByteArray pageWrite(char memory, char fill)
{
    return QByteArray("d\x00\x80", 3) + memory + QByteArray(128, fill) + ' ';
}

// STK500's in-sync and OK bytes, the answer to most commands in these rows.
const QByteArray InSyncOk("\x14\x10", 2);

} // namespace

// Registered so the pieces and the reader can be test data columns. A PhaseReader takes the
// exchanges and fills the error text when it finds no phase.
Q_DECLARE_METATYPE(Pieces)
using PhaseReader = std::optional<DataPhase> (*)(const QList<WireExchange> &, QString *);
Q_DECLARE_METATYPE(PhaseReader)

class TestDataPhase : public QObject
{
    Q_OBJECT

    void compareWithPieces(const std::optional<DataPhase> &phase, const QString &error, const Pieces &pieces)
    {
        QVERIFY2(phase, qPrintable(error));
        // The expected phase runs from the first in-phase piece to the last and counts every byte
        // of them. In the first row that is 0.40 to 0.62 s, so 0.22 s, and 45 + 1 + 45 + 1 + 13 +
        // 1 = 106 characters, with Record1's two reads included.
        double first = -1, last = -1;
        qint64 characters = 0;
        for (const Piece &piece : pieces) {
            if (!piece.inPhase)
                continue;
            if (first < 0)
                first = piece.seconds;
            last = piece.seconds;
            characters += piece.bytes.size();
        }
        QCOMPARE(phase->wireCharacters, characters);
        QVERIFY2(qAbs(phase->seconds - (last - first)) < 1e-9,
                 qPrintable(QStringLiteral("%1 s, the pieces span %2 s").arg(phase->seconds).arg(last - first)));
    }

private slots:
    void phase_data()
    {
        QTest::addColumn<Pieces>("pieces");
        QTest::addColumn<bool>("measured");
        QTest::addColumn<PhaseReader>("reader");
        // The jump, the version answer and the address record with its "~" come before the first
        // data record, and the rows expect the phase to leave them out.
        const Pieces greeting{{0.10, false, "^"}, {0.20, true, "@&$"}, {0.21, false, "?V1.3"},
                              {0.30, true, ":020000040000FA\r\n"}, {0.31, false, "~"}};
        QTest::newRow("tarnwick: records split over reads, the end answered") << greeting + Pieces{
            {0.40, true, Record1.left(9), true}, {0.41, true, Record1.mid(9), true}, {0.45, false, "~", true},
            {0.50, true, Record2, true}, {0.55, false, "~", true},
            {0.60, true, EndRecord, true}, {0.62, false, "@", true}} << true << &hexDataPhase;
        // The "-" and the record sent again are counted, and "#" ends the phase as "@" does.
        QTest::newRow("tarnwick: a resent record counts in") << greeting + Pieces{
            {0.40, true, Record1, true}, {0.45, false, "-", true}, {0.46, true, Record1, true},
            {0.50, false, "~", true}, {0.60, true, EndRecord, true}, {0.62, false, "#", true}}
            << true << &hexDataPhase;
        // The bootloader starts the application after its end answer, and
        // the host is still listening.
        QTest::newRow("tarnwick: the application's first words are not in it") << Pieces{
            {0.40, true, Record1, true}, {0.45, false, "~", true}, {0.60, true, EndRecord, true},
            {0.61, false, "@", true}, {1.90, false, "tarnwick-demo: flash crc32 c3856711\r\n"}} << true
            << &hexDataPhase;
        // "%" and "#" arrive in one read, and the phase still ends with that piece.
        QTest::newRow("tarnwick: an end answer behind another") << Pieces{
            {0.40, true, Record1, true}, {0.45, false, "~", true}, {0.60, true, EndRecord, true},
            {0.61, false, "%#", true}} << true << &hexDataPhase;
        // A "-" to the end record is no end answer, so there is no phase.
        QTest::newRow("tarnwick: the end record answered with no end answer")
            << greeting + Pieces{{0.40, true, Record1}, {0.45, false, "~"}, {0.60, true, EndRecord}, {0.62, false, "-"}}
            << false << &hexDataPhase;
        QTest::newRow("tarnwick: no data record")
            << greeting + Pieces{{0.60, true, EndRecord}, {0.62, false, "@"}} << false << &hexDataPhase;
        QTest::newRow("tarnwick: the end record unanswered")
            << greeting + Pieces{{0.40, true, Record1}, {0.45, false, "~"}, {0.60, true, EndRecord}} << false
            << &hexDataPhase;
        QTest::newRow("tarnwick: no end record")
            << greeting + Pieces{{0.40, true, Record1}, {0.45, false, "~"}} << false << &hexDataPhase;
        // "X" is no hex digit, so the record is not taken as a data record and the download has
        // none.
        QTest::newRow("tarnwick: a broken record is no data record")
            << Pieces{{0.40, true, ":1000000X0C94\r\n"}, {0.45, false, "-"}, {0.60, true, EndRecord},
                      {0.62, false, "@"}} << false << &hexDataPhase;
        // Sync, signature and load address come before any page and stay out of the phase. In the
        // first stk500 row the phase runs from the first flash page at 0.20 s to its last answer
        // at 0.30 s, 276 characters, and the read back with "t" and the leave with "Q" stay
        // outside.
        const Pieces start{{0.10, true, "0 "}, {0.11, false, InSyncOk}, {0.12, true, "u "},
                           {0.13, false, "\x14\x1e\x95\x0f\x10"}, {0.14, true, QByteArray("U\x00\x00 ", 4)},
                           {0.15, false, InSyncOk}};
        // A page of 'd's: a command's first byte is a command only at the start of an exchange.
        QTest::newRow("stk500: pages, then read back and leave") << start + Pieces{
            {0.20, true, pageWrite('F', 'd'), true}, {0.21, false, "\x14", true}, {0.22, false, "\x10", true},
            {0.23, true, QByteArray("U@\x00 ", 4), true}, {0.24, false, InSyncOk, true},
            {0.25, true, pageWrite('F', 'x').left(40), true}, {0.26, true, pageWrite('F', 'x').mid(40), true},
            {0.30, false, InSyncOk, true},
            {0.31, true, QByteArray("U\x00\x00 ", 4)}, {0.32, false, InSyncOk},
            {0.33, true, QByteArray("t\x00\x80" "F ", 5)}, {0.40, false, "\x14" + QByteArray(128, 'd') + "\x10"},
            {0.41, true, "Q "}, {0.42, false, InSyncOk}} << true << &stk500DataPhase;
        // Only flash pages ("F") open a phase.
        QTest::newRow("stk500: an EEPROM page is no flash page") << start + Pieces{
            {0.20, true, pageWrite('E', 'e')}, {0.30, false, InSyncOk}} << false << &stk500DataPhase;
        // The second page gets no answer, so the phase has no end.
        QTest::newRow("stk500: the last page unanswered") << start + Pieces{
            {0.20, true, pageWrite('F', 'd')}, {0.30, false, InSyncOk}, {0.31, true, pageWrite('F', 'd')}}
            << false << &stk500DataPhase;
    }

    void phase()
    {
        QFETCH(Pieces, pieces);
        QFETCH(bool, measured);
        QFETCH(PhaseReader, reader);
        QString error;
        // Parsing the trace must succeed for every row; only the reader may refuse.
        const std::optional<QList<WireEvent>> events = readWireEvents(traceOf(pieces), &error);
        QVERIFY2(events, qPrintable(error));
        const std::optional<DataPhase> phase = reader(exchangesOf(*events), &error);
        if (!measured) {
            QVERIFY(!phase);
            // A refusal must also say why.
            QVERIFY(!error.isEmpty());
            return;
        }
        compareWithPieces(phase, error, pieces);
    }

    // Every byte value survives the trace's escapes, and a line that names a
    // direction but is not of its form is refused by its number.
    void traceLines()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all += char(i);
        QString error;
        // All 256 byte values in one piece, then a quote and a backslash, the two characters that
        // delimit and escape the quoted text.
        const std::optional<QList<WireEvent>> events =
            readWireEvents(traceOf({{1.5, true, all}, {2.25, false, "\"\\"}}), &error);
        QVERIFY2(events, qPrintable(error));
        QCOMPARE(events->size(), 2);
        QCOMPARE(events->at(0).bytes, all);
        QCOMPARE(events->at(0).direction, WireEvent::Direction::HostToChip);
        QCOMPARE(events->at(1).bytes, QByteArray("\"\\"));
        // 2.25 is exact in binary and in six decimals, so an exact comparison holds.
        QCOMPARE(events->at(1).seconds, 2.25);

        for (const QByteArray &bad : {QByteArray("1.0 host>chip unquoted"), QByteArray("x host>chip \"a\""),
                                      QByteArray("1.0 chip>host \"\\x4\"")}) {
            error.clear();
            QVERIFY2(!readWireEvents("0.5 reset (timed)\n" + bad + "\n", &error), bad.constData());
            QVERIFY2(error.contains(QLatin1String("line 2")), qPrintable(error));
        }
    }

    void wireTimeCountsTenBitsACharacter()
    {
        DataPhase phase;
        // Ten bits a character: 11520 characters are 115200 bits, which is one second at 115200
        // baud and a tenth of one at 1152000.
        phase.wireCharacters = 11520;
        QCOMPARE(wireSeconds(phase, 115200), 1.0);
        QCOMPARE(wireSeconds(phase, 1152000), 0.1);
    }
};

QTEST_APPLESS_MAIN(TestDataPhase)
#include "test_data_phase.moc"
