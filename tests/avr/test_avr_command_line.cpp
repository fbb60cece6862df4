// tarnwick-avr's command line: the chip chosen by --mcu, with the defaults
// and limits that follow from it.

#include "avr/avr_command_line.h"

#include <QTest>

// Checks parseAvrCommandLine against tables of option lists. Each row is placed between a program
// name and a HEX file argument. The test then compares the problem text, whether parsing
// succeeded, the chosen model's name and the effective reset address. A row whose chip is empty
// expects a refusal, and its check ends after the error text. helpNamesTheChips checks that the
// help text mentions each name from chipModelNames.
class TestAvrCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void chipAndBootStart_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("chip");       // the model chosen; empty when refused
        QTest::addColumn<uint>("resetAddress");
        QTest::addColumn<QString>("error");
        QTest::newRow("default") << QStringList() << "atmega328p" << 0x7000u << QString();
        QTest::newRow("ATmega328P by name") << QStringList{"--mcu", "atmega328p"} << "atmega328p" << 0x7000u
                                            << QString();
        QTest::newRow("ATmega2560") << QStringList{"--mcu", "atmega2560"} << "atmega2560" << 0x3E000u << QString();
        QTest::newRow("ATmega2560, a smaller boot section")
            << QStringList{"--mcu", "atmega2560", "--boot-start", "0x3F000"} << "atmega2560" << 0x3F000u << QString();
        // Unknown names are refused with the list of known chips; a boot start past a chip's flash
        // is refused too, so 0x3E000 fails on the default ATmega328P but passes on the ATmega2560.
        QTest::newRow("unknown chip") << QStringList{"--mcu", "atmega8"} << QString() << 0u
                                      << "--mcu: \"atmega8\" is not a chip this emulator knows (atmega328p, "
                                         "atmega2560)";
        QTest::newRow("boot start beyond the ATmega328P's flash")
            << QStringList{"--boot-start", "0x3E000"} << QString() << 0u
            << "--boot-start: \"0x3E000\" is not an even address in the flash";
        QTest::newRow("boot start beyond the ATmega2560's flash")
            << QStringList{"--mcu", "atmega2560", "--boot-start", "0x40000"} << QString() << 0u
            << "--boot-start: \"0x40000\" is not an even address in the flash";
    }
    void chipAndBootStart()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, chip);
        QFETCH(uint, resetAddress);
        QFETCH(QString, error);
        AvrCommandLine line;
        QString problem;
        const bool parsed =
            parseAvrCommandLine(QStringList{"tarnwick-avr"} + options + QStringList{"boot.hex"}, &line, &problem);
        QCOMPARE(problem, error);
        QCOMPARE(parsed, !chip.isEmpty());
        if (!parsed)
            return;
        QCOMPARE(QString::fromLatin1(line.chip.model->name), chip);
        // Without --boot-start, resetAddress is empty and the model's bootStart is used: plain
        // atmega2560 gives 0x3E000, while "--boot-start 0x3F000" gives 0x3F000.
        QCOMPARE(line.chip.resetAddress.value_or(line.chip.model->bootStart), resetAddress);
    }

    // The help names every chip --mcu takes.
    void helpNamesTheChips()
    {
        for (const QString &name : chipModelNames())
            QVERIFY2(avrHelpText().contains(name), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(TestAvrCommandLine)
#include "test_avr_command_line.moc"
