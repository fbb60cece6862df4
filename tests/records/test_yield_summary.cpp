// The yield of a line: pass and fail per firmware and station, and the
// commonest reasons boards failed.

#include "records/yield_summary.h"

#include <QTest>

namespace {

BoardRecord board(const QString &firmware, const QString &station, const QString &outcome,
                  const QString &reason = QString())
{
    BoardRecord record;
    record.station = station;
    record.outcome = outcome;
    record.reason = reason;
    record.files = {{QStringLiteral("eeprom"), QStringLiteral("d.eep"), QStringLiteral("ee"), 1, 1, 0},
                    {QStringLiteral("flash"), QStringLiteral("a.hex"), firmware, 1, 1, 0}};
    return record;
}

} // namespace

class TestYieldSummary : public QObject
{
    Q_OBJECT

private slots:
    void passAndFailByFirmwareAndStation()
    {
        const QList<BoardRecord> boards{
            board("aa", "line-1", "success"),
            board("aa", "line-1", "page_error", "Flash write error"),
            board("aa", "line-2", "success"),
            board("bb", "line-1", "no_response", "No response from target bootloader."),
            board("aa", "line-1", "success"),
            board("bb", "line-1", "no_response", "No response from target bootloader."),
            board("bb", "line-1", "interrupted", "Cancelled"),
        };
        const YieldSummary summary = summarizeYield(boards, 2);
        QCOMPARE(summary.rows.size(), 3);
        const auto row = [&](int i) {
            const YieldSummary::Row &r = summary.rows.at(i);
            return QStringLiteral("%1 %2 %3/%4").arg(r.firmware, r.station).arg(r.pass).arg(r.fail);
        };
        QCOMPARE(row(0), QStringLiteral("aa line-1 2/1"));
        QCOMPARE(row(1), QStringLiteral("aa line-2 1/0"));
        QCOMPARE(row(2), QStringLiteral("bb line-1 0/3"));
        // The two commonest reasons of three.
        QCOMPARE(summary.failures.size(), 2);
        QCOMPARE(summary.failures.at(0).outcome, QStringLiteral("no_response"));
        QCOMPARE(summary.failures.at(0).boards, 2);
        QCOMPARE(summary.failures.at(1).boards, 1);
    }

    // A board that got only an EEPROM file counts under that file's hash.
    void eepromOnlyBoard()
    {
        BoardRecord record;
        record.outcome = QStringLiteral("success");
        record.files = {{QStringLiteral("eeprom"), QStringLiteral("d.eep"), QStringLiteral("ee"), 1, 1, 0}};
        QCOMPARE(record.firmware(), QStringLiteral("ee"));
        QCOMPARE(summarizeYield({record}).rows.constFirst().firmware, QStringLiteral("ee"));
        QVERIFY(summarizeYield({}).rows.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestYieldSummary)
#include "test_yield_summary.moc"
