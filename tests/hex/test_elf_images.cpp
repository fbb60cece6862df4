// ELF and raw binary files become the Intel HEX records a download sends:
// each file is made in the test by a compiler or objcopy, and what its
// records write where must be what objcopy's own Intel HEX output of the
// same file writes (read by the simulated target's reading, apart from the
// program's reader and writer).

#include "hex/file_format.h"
#include "hex/firmware_conversion.h"
#include "hex/intel_hex_reader.h"
#include "support/elf_file_builder.h"
#include "support/hex_memory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Commands = QList<QStringList>;

// A program with code, constant data and initialised data, for the host's
// compiler: a 64-bit little-endian ELF executable with its loadable
// sections well above 64 KiB.
const char HostProgram[] = "static const char message[] = \"tarnwick host image\";\n"
                           "int counter = 5;\n"
                           "void _start(void) { for (;;) counter += message[counter & 15]; }\n";

QString demoElf()
{
    return qEnvironmentVariable("TARNWICK_BUILD_DIR") + QStringLiteral("/firmware/avr/tarnwick-demo-4k.elf");
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Runs each command in dir ("%ELF" stands for the demo application's ELF);
// an empty string when all succeed, else what failed.
QString run(const Commands &commands, const QString &dir)
{
    for (QStringList command : commands) {
        command.replaceInStrings(QStringLiteral("%ELF"), demoElf());
        const QString program = QStandardPaths::findExecutable(command.takeFirst());
        QProcess process;
        process.setWorkingDirectory(dir);
        process.start(program, command);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return command.join(u' ') + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError());
    }
    return {};
}

bool toolsPresent(const Commands &commands)
{
    for (const QStringList &command : commands) {
        if (QStandardPaths::findExecutable(command.constFirst()).isEmpty())
            return false;
    }
    return true;
}

// Bytes 0 to 255, then again, for a binary image that holds every byte value
// and line ends among them.
QByteArray everyByte(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char(i * 7 + i / 256));
    return bytes;
}

// A 32-bit ELF file with its section header table taken away, as some
// tools leave it: only the program headers say what is loaded.
QByteArray withoutSectionHeaders(QByteArray elf)
{
    // e_shoff (4 bytes at 0x20), e_shnum and e_shstrndx (2 each at 0x30).
    for (int at : {0x20, 0x21, 0x22, 0x23, 0x30, 0x31, 0x32, 0x33})
        elf[at] = 0;
    return elf;
}

using Piece = ElfLayout::Piece;

ElfLayout madeElf(quint16 machine, bool sectionHeaders, const QList<Piece> &pieces)
{
    ElfLayout layout;
    layout.machine = machine;
    layout.sectionHeaders = sectionHeaders;
    layout.pieces = pieces;
    return layout;
}

ElfLayout wideElf(ElfLayout layout, quint64 entry = 0)
{
    layout.wide = true;
    layout.entry = entry;
    return layout;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray result;
    for (int v : values)
        result.append(char(v));
    return result;
}

// What an image writes where, in the form hexTextMemory gives it.
using Memory = QMap<quint32, char>;

Memory memoryOf(quint32 address, const QByteArray &data)
{
    Memory memory;
    for (qsizetype i = 0; i < data.size(); ++i)
        memory.insert(address + quint32(i), data.at(i));
    return memory;
}

const QString OtherMachine = QStringLiteral("an ELF file for ARM (machine 40), not the AVR: read at its physical "
                                            "addresses, without the AVR's split into flash and EEPROM");

} // namespace

Q_DECLARE_METATYPE(ElfLayout)

class TestElfImages : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(writeAll(m_dir.filePath(QStringLiteral("host.c")), HostProgram));
        QVERIFY(writeAll(m_dir.filePath(QStringLiteral("image.bin")), everyByte(3000)));
    }

    // Each row: commands that make the input and its twin (twin.hex), how
    // the input is read, and its format.
    void convertsAsObjcopyDoes_data()
    {
        QTest::addColumn<Commands>("make");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("memory");       // ImageMemory
        QTest::addColumn<qint64>("binaryAt");  // -1: not read as a raw binary image
        QTest::addColumn<QString>("format");

        const auto flash = int(ImageMemory::Flash);
        const QStringList noEeprom{"avr-objcopy", "-R", ".eeprom", "-O", "ihex", "%ELF", "twin.hex"};
        QTest::newRow("AVR program, flash: .text and .data after it")
            << Commands{noEeprom} << "%ELF" << flash << qint64(-1) << "ELF";
        QTest::newRow("AVR program, EEPROM: .eeprom from address 0")
            << Commands{{"avr-objcopy", "-j", ".eeprom", "--change-section-lma", ".eeprom=0", "-O", "ihex", "%ELF",
                         "twin.hex"}}
            << "%ELF" << int(ImageMemory::Eeprom) << qint64(-1) << "ELF";
        QTest::newRow("AVR program without section headers: its segments")
            << Commands{noEeprom} << "stripped.elf" << flash << qint64(-1) << "ELF";
        QTest::newRow("host program, 64-bit little-endian, above 64 KiB")
            << Commands{{"cc", "-nostdlib", "-static", "-O1", "-o", "host.elf", "host.c"},
                        {"objcopy", "-O", "ihex", "host.elf", "twin.hex"}}
            << "host.elf" << flash << qint64(-1) << "ELF";
        // objcopy writes the other kinds from a binary: an object file whose
        // one section is placed at 0x12340.
        for (const char *kind : {"elf32-big", "elf64-big", "elf32-little", "elf64-little"}) {
            QTest::addRow("object file, %s", kind)
                << Commands{{"objcopy", "-I", "binary", "-O", kind, "--change-section-address", ".data=0x12340",
                             "image.bin", "image.o"},
                            {"objcopy", "-O", "ihex", "image.o", "twin.hex"}}
                << "image.o" << flash << qint64(-1) << "ELF";
        }
        QTest::newRow("raw binary at 0x1F800, across 128 KiB")
            << Commands{{"objcopy", "-I", "binary", "-O", "ihex", "--change-addresses", "0x1F800", "image.bin",
                         "twin.hex"}}
            << "image.bin" << flash << qint64(0x1F800) << "other";
        QTest::newRow("S-records of the AVR program")
            << Commands{noEeprom, {"avr-objcopy", "-R", ".eeprom", "-O", "srec", "%ELF", "app.srec"}} << "app.srec"
            << flash << qint64(-1) << "S-record";
    }
    void convertsAsObjcopyDoes()
    {
        QFETCH(Commands, make);
        QFETCH(QString, input);
        QFETCH(int, memory);
        QFETCH(qint64, binaryAt);
        QFETCH(QString, format);
        if (!toolsPresent(make))
            QSKIP("a tool that makes this row's files is missing");
        const bool fromDemo = std::any_of(make.cbegin(), make.cend(), [](const QStringList &command) {
            return command.contains(QLatin1String("%ELF"));
        });
        if (fromDemo && !QFile::exists(demoElf()))
            QSKIP("the AVR demo application is not built (no avr-gcc)");
        const QString made = run(make, m_dir.path());
        QVERIFY2(made.isEmpty(), qPrintable(made));
        if (input == QLatin1String("stripped.elf"))
            QVERIFY(writeAll(m_dir.filePath(input), withoutSectionHeaders(readAll(demoElf()))));
        const QByteArray content = readAll(input == QLatin1String("%ELF") ? demoElf() : m_dir.filePath(input));
        QVERIFY(!content.isEmpty());

        ConversionChoice choice;
        choice.memory = ImageMemory(memory);
        if (binaryAt >= 0)
            choice.binaryAddress = quint32(binaryAt);
        const FirmwareText text = convertToIntelHex(content, choice);
        QCOMPARE(formatName(text.format), format);
        QVERIFY2(text.converted, qPrintable(text.problem));

        // Sound records of 16 data bytes at the most, as a download sends
        // them, writing what objcopy's twin writes.
        const IntelHex::TextReading reading = IntelHex::readText(*text.converted);
        QVERIFY2(!reading.problem, qPrintable(reading.problem ? reading.problem->text() : QString()));
        for (QByteArrayView line : IntelHex::splitLines(*text.converted))
            QVERIFY(line.isEmpty() || line.size() <= 1 + 2 * (5 + 16));
        const std::optional<QMap<quint32, char>> twin = hexTextMemory(readAll(m_dir.filePath("twin.hex")));
        QVERIFY(twin && !twin->isEmpty());
        const std::optional<QMap<quint32, char>> converted = hexTextMemory(*text.converted);
        QVERIFY(converted);
        QCOMPARE(converted->size(), twin->size());
        QVERIFY(*converted == *twin);
    }

    // --record-bytes reaches the converted records too.
    void recordsOfTheSizeAsked()
    {
        const QByteArray content = everyByte(1000);
        ConversionChoice choice;
        choice.recordBytes = 255;
        choice.binaryAddress = 0;
        const FirmwareText text = convertToIntelHex(content, choice);
        QVERIFY(text.converted);
        const QList<QByteArrayView> lines = IntelHex::splitLines(*text.converted);
        // 1000 bytes: three records of 255, one of 235, the end.
        QCOMPARE(lines.size(), 5);
        QVERIFY(lines.at(0).startsWith(":FF000000"));
        QVERIFY(lines.at(3).startsWith(":EB02FD00"));
        QCOMPARE(hexTextMemory(*text.converted)->size(), 1000);
    }

    // What is refused, and what the refusal says.
    void refused_data()
    {
        QTest::addColumn<QString>("input");  // a name below, made in the test
        QTest::addColumn<int>("memory");
        QTest::addColumn<QString>("problem");
        QTest::newRow("ELF cut short") << "cut" << int(ImageMemory::Flash)
                                       << "its header tables lie past the end of the file (the file is cut short)";
        QTest::newRow("ELF magic, then nothing sound")
            << "magic" << int(ImageMemory::Flash) << "its ELF header is not sound: an unknown class, byte order or version";
        QTest::newRow("EEPROM of a program without one")
            << "boot" << int(ImageMemory::Eeprom) << "no EEPROM data: the program has no .eeprom section";
        QTest::newRow("text of no format") << "text" << int(ImageMemory::Flash)
                                           << "line 3: does not start with a colon, so it is not an Intel HEX record";
    }
    void refused()
    {
        QFETCH(QString, input);
        QFETCH(int, memory);
        QFETCH(QString, problem);
        const QString buildDir = qEnvironmentVariable("TARNWICK_BUILD_DIR");
        const QByteArray demo = readAll(demoElf());
        QByteArray content;
        if (input == QLatin1String("cut"))
            content = demo.left(demo.size() / 2);
        else if (input == QLatin1String("magic"))
            content = QByteArray("\x7f" "ELF\x09\x09\x09", 7) + QByteArray(100, 'x');
        else if (input == QLatin1String("boot"))
            content = readAll(buildDir + QStringLiteral("/firmware/avr/tarnwick-boot-atmega328p.elf"));
        else
            content = "\n\nnotes about the build\n";
        if (content.isEmpty() || (input == QLatin1String("cut") && demo.isEmpty()))
            QSKIP("the AVR firmware is not built (no avr-gcc)");

        ConversionChoice choice;
        choice.memory = ImageMemory(memory);
        const FirmwareText text = convertToIntelHex(content, choice);
        QVERIFY(!text.converted);
        QCOMPARE(text.problem, problem);
    }

    // Files made byte by byte in the test, with what no linker writes: a
    // piece of code across or beyond 4 GiB, a start address an Intel HEX file
    // cannot hold, two pieces that put different bytes at one address. Each
    // would be sent without some of its code, or with one of two codes, as
    // if it were whole: refused, naming the piece and the address.
    void madeFilesRefused_data()
    {
        QTest::addColumn<ElfLayout>("layout");
        QTest::addColumn<int>("memory");
        QTest::addColumn<QString>("problem");
        const auto flash = int(ImageMemory::Flash);
        const auto A = ElfLayout::Avr;
        const auto Arm = ElfLayout::Arm;
        const Piece text{".text", 0, 0, bytes({1, 2, 3, 4})};
        const Piece high{".high", 0xFFFFFFF0, 0xFFFFFFF0, QByteArray(32, 'h')};
        const QString across = QStringLiteral("loads at 0xfffffff0, beyond the 4 GiB an Intel HEX file can address");
        QTest::newRow("AVR, a section across 4 GiB") << madeElf(A, true, {text, high}) << flash << ".high " + across;
        QTest::newRow("AVR, a segment across 4 GiB, no section headers")
            << madeElf(A, false, {text, high}) << flash << "a segment " + across;
        QTest::newRow("AVR, a segment across 4 GiB, read for the EEPROM")
            << madeElf(A, false, {{".eeprom", 0x810000, 0x810000, bytes({9})}, high}) << int(ImageMemory::Eeprom)
            << "a segment " + across;
        QTest::newRow("ARM, a segment across 4 GiB, no section headers")
            << madeElf(Arm, false, {text, high}) << flash << "a segment " + across;
        const Piece top{".high", 0xFFFFFFFFFFFFFFF0, 0xFFFFFFFFFFFFFFF0, QByteArray(32, 'h')};
        const QString beyond = QStringLiteral("loads at 0xfffffffffffffff0, beyond the 4 GiB an Intel HEX file can address");
        QTest::newRow("ARM, 64-bit, a section wrapping past the top")
            << wideElf(madeElf(Arm, true, {text, top})) << flash << ".high " + beyond;
        QTest::newRow("ARM, 64-bit, a segment wrapping past the top, no section headers")
            << wideElf(madeElf(Arm, false, {text, top})) << flash << "a segment " + beyond;
        QTest::newRow("AVR, 64-bit, a segment wrapping past the top, no section headers")
            << wideElf(madeElf(A, false, {text, top})) << flash << "a segment " + beyond;
        QTest::newRow("ARM, 64-bit, an entry point beyond 4 GiB")
            << wideElf(madeElf(Arm, true, {text}), 0x100000000) << flash
            << "its entry point 0x100000000 lies beyond the 4 GiB an Intel HEX file can address";
        const Piece clashing{".data", 0x2, 0x2, bytes({3, 0xAA})};
        QTest::newRow("two sections, different bytes at one address")
            << madeElf(A, true, {text, clashing}) << flash << ".data puts AA at 0x3, where .text put 04";
        QTest::newRow("two segments, different bytes at one address, no section headers")
            << madeElf(Arm, false, {text, clashing}) << flash << "segment 1 puts AA at 0x3, where segment 0 put 04";
    }
    void madeFilesRefused()
    {
        QFETCH(ElfLayout, layout);
        QFETCH(int, memory);
        QFETCH(QString, problem);
        ConversionChoice choice;
        choice.memory = ImageMemory(memory);
        const FirmwareText text = convertToIntelHex(elfFileBytes(layout), choice);
        QCOMPARE(text.format, FileFormat::Elf);
        QVERIFY2(!text.converted, qPrintable(QString::fromLatin1(text.converted.value_or(QByteArray()))));
        QCOMPARE(text.problem, problem);
    }

    // What such files may hold: pieces that agree where they overlap, code up
    // to the last byte below 4 GiB. An ELF file for another machine than the
    // AVR is read at its physical addresses as a whole, for either memory,
    // and the conversion says so.
    void madeFilesConverted_data()
    {
        QTest::addColumn<ElfLayout>("layout");
        QTest::addColumn<int>("memory");
        QTest::addColumn<Memory>("written");
        QTest::addColumn<QString>("note");
        const auto flash = int(ImageMemory::Flash);
        const auto eeprom = int(ImageMemory::Eeprom);
        const auto A = ElfLayout::Avr;
        const auto Arm = ElfLayout::Arm;
        const Piece text{".text", 0x100, 0x100, bytes({1, 2, 3, 4})};
        const Piece agreeing{".data", 0x102, 0x102, bytes({3, 4, 5})};
        const Memory both = memoryOf(0x100, bytes({1, 2, 3, 4, 5}));
        QTest::newRow("AVR, two sections agreeing where they overlap")
            << madeElf(A, true, {text, agreeing}) << flash << both << QString();
        QTest::newRow("ARM, two segments agreeing where they overlap")
            << madeElf(Arm, false, {text, agreeing}) << flash << both << OtherMachine;
        QTest::newRow("ARM, a segment up to the last byte below 4 GiB")
            << madeElf(Arm, false, {{".top", 0xFFFFFFF0, 0xFFFFFFF0, QByteArray(16, 't')}}) << flash
            << memoryOf(0xFFFFFFF0, QByteArray(16, 't')) << OtherMachine;
        const Piece atEeprom{".eeprom", 0x810000, 0x810000, bytes({7, 8})};
        QTest::newRow("AVR, for the EEPROM: its .eeprom from 0")
            << madeElf(A, true, {text, atEeprom}) << eeprom << memoryOf(0, bytes({7, 8})) << QString();
        QTest::newRow("AVR, for the flash: without its .eeprom")
            << madeElf(A, true, {text, atEeprom}) << flash << memoryOf(0x100, bytes({1, 2, 3, 4})) << QString();
        Memory whole = memoryOf(0x100, bytes({1, 2, 3, 4}));
        whole.insert(memoryOf(0x810000, bytes({7, 8})));
        QTest::newRow("ARM, for the flash: no split at 0x810000")
            << madeElf(Arm, true, {text, atEeprom}) << flash << whole << OtherMachine;
        QTest::newRow("ARM, for the EEPROM: no split at 0x810000")
            << madeElf(Arm, true, {text, atEeprom}) << eeprom << whole << OtherMachine;
        QTest::newRow("ARM, 64-bit, physical addresses, not where it runs")
            << wideElf(madeElf(Arm, false, {{".text", 0x8000, 0x20000000, bytes({5, 6})}})) << flash
            << memoryOf(0x8000, bytes({5, 6})) << OtherMachine;
    }
    void madeFilesConverted()
    {
        QFETCH(ElfLayout, layout);
        QFETCH(int, memory);
        QFETCH(Memory, written);
        QFETCH(QString, note);
        ConversionChoice choice;
        choice.memory = ImageMemory(memory);
        const FirmwareText text = convertToIntelHex(elfFileBytes(layout), choice);
        QVERIFY2(text.converted, qPrintable(text.problem));
        QCOMPARE(hexTextMemory(*text.converted), std::optional(written));
        QCOMPARE(text.note, note);
    }

    void binaryTold_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("binary");
        QTest::newRow("AVR vectors") << QByteArray("\x0c\x94\x34\x00", 4) << true;
        QTest::newRow("NUL among text") << QByteArray("abc\0def", 7) << true;
        QTest::newRow("DEL") << QByteArray("abc\x7f") << true;
        QTest::newRow("text with tabs and line ends") << QByteArray("a\tb\r\nc\n\f") << false;
        QTest::newRow("UTF-8 text") << QByteArray("gr\xc3\xbc\xc3\x9f\n") << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void binaryTold()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, binary);
        QCOMPARE(looksBinary(content), binary);
    }
};

QTEST_GUILESS_MAIN(TestElfImages)
#include "test_elf_images.moc"
