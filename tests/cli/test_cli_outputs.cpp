// What tarnwick-cli writes besides the download, and the names it is given:
// a log and a trace on a disk that fills up, outputs that name an input,
// file names that are not UTF-8 or hold control characters. Each case runs
// the program against a simulated target on a pseudo-terminal, with real
// files (and, where root may mount one, a real small tmpfs that is full).

#include "platform/file_name.h"
#include "sim/simulator_thread.h"
#include "support/cli_test_files.h"
#include "support/full_disk.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int PageSize = 4096;

CliResult runCli(const QStringList &arguments)
{
    return runCliProgram(cliProgram(), arguments, 60000);
}

// Runs tarnwick-cli with arguments given as bytes, exactly: QProcess would
// pass a byte that is not UTF-8 as U+FFFD. The shell gets every byte as an
// octal escape for printf; the "_" keeps a trailing line break from being
// dropped by the command substitution.
CliResult runCliWithBytes(const QList<QByteArray> &arguments)
{
    QString script;
    QString call = QStringLiteral("exec \"$0\"");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString escaped;
        for (const char c : arguments.at(i))
            escaped += QStringLiteral("\\%1").arg(quint8(c), 3, 8, QLatin1Char('0'));
        script += QStringLiteral("a%1=$(printf '%2_'); a%1=${a%1%_}; ").arg(i).arg(escaped);
        call += QStringLiteral(" \"$a%1\"").arg(i);
    }
    return runCliProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script + call, cliProgram()}, 60000);
}

QByteArray readBytes(const QByteArray &path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray("<cannot open>");
    char chunk[PageSize];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, n);
    ::close(fd);
    return bytes;
}

bool writeBytes(const QByteArray &path, const QByteArray &bytes, int flags = O_TRUNC)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return whole;
}

bool exists(const QByteArray &path)
{
    struct stat info = {};
    return ::stat(path.constData(), &info) == 0;
}

QJsonObject onlyObject(const QString &out)
{
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() != 1)
        return {};
    return QJsonDocument::fromJson(lines.constFirst().toUtf8()).object();
}

// Every line of a log is one whole JSON object.
bool isJsonLines(const QByteArray &log, int *records)
{
    if (!log.isEmpty() && !log.endsWith('\n'))
        return false;
    *records = 0;
    for (const QByteArray &line : log.split('\n')) {
        if (line.isEmpty())
            continue;
        QJsonParseError error;
        if (!QJsonDocument::fromJson(line, &error).isObject())
            return false;
        ++*records;
    }
    return true;
}

} // namespace

class TestCliOutputs : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QByteArray m_flashData = patternBytes(16 * 24, 5);
    QString m_flashFile;
    QString m_eepromFile;

private slots:
    void initTestCase()
    {
        QVERIFY(QFile::exists(cliProgram()));
        m_flashFile = writeHexFile(m_dir, QStringLiteral("app.hex"), m_flashData);
        m_eepromFile = writeHexFile(m_dir, QStringLiteral("data.eep"), patternBytes(16 * 4, 6));
    }

    // A log whose disk fills up while the record is written: the record is
    // taken back whole, the failure names the log and the reason, the status
    // says the record was not kept, and the next run's record is a whole
    // line of its own after the last good one.
    void fullDiskLog()
    {
        FullDisk disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.whyNot()));
        auto target = startSimulator();
        const QString log = disk.filePath(QStringLiteral("station.jsonl"));
        const QStringList arguments{"--port", target->devicePath(), "--flash", m_flashFile, "--log", log,
                                    "--quick-end", "--quiet"};
        const CliResult first = runCli(arguments);
        QVERIFY2(first.exitCode == 0, qPrintable(describe(first)));

        // The log ends a few bytes before the end of its page: the next
        // record fits there only in part.
        QByteArray before = readBytes(QFile::encodeName(log));
        const qsizetype room = 40;
        const qsizetype padding = PageSize - room - before.size() % PageSize;
        QVERIFY(padding > 20);
        before += "{\"pad\":\"" + QByteArray(padding - 11, 'x') + "\"}\n";
        QVERIFY(writeBytes(QFile::encodeName(log), before));
        QVERIFY2(disk.fill(), qPrintable(disk.whyNot()));

        target->reset();
        const CliResult full = runCli(QStringList(arguments) << "--json");
        QVERIFY2(full.exitCode == 6 && full.normal(), qPrintable(describe(full)));
        QVERIFY2(full.err.contains("tarnwick-cli: cannot append to the log " + log + ": No space left on device"),
                 qPrintable(full.err));
        QVERIFY2(!full.err.contains("Unknown error"), qPrintable(full.err));
        QCOMPARE(target->flashImage(), m_flashData); // the download itself succeeded
        const QJsonObject record = onlyObject(full.out);
        QCOMPARE(record.value("outcome").toString(), QStringLiteral("success"));
        QCOMPARE(record.value("exit_status").toInt(), 6);
        QVERIFY(record.value("log_error").toString().contains("No space left on device"));
        QCOMPARE(readBytes(QFile::encodeName(log)), before);

        QVERIFY(QFile::remove(disk.filePath(FullDisk::fillerName())));
        target->reset();
        const CliResult after = runCli(arguments);
        QVERIFY2(after.exitCode == 0, qPrintable(describe(after)));
        const QByteArray whole = readBytes(QFile::encodeName(log));
        QVERIFY(whole.startsWith(before));
        int records = 0;
        QVERIFY2(isJsonLines(whole, &records), whole.right(600).constData());
        QCOMPARE(records, 3); // the first run, the padding, the last run
    }

    // A trace whose disk fills up during the run: it keeps whole lines up to
    // that point, and the run says so with a file error.
    void fullDiskTrace()
    {
        FullDisk disk;
        if (!disk.isMounted())
            QSKIP(qPrintable(disk.whyNot()));
        auto target = startSimulator();
        QTemporaryDir dir;
        const QString big = writeHexFile(dir, QStringLiteral("big.hex"), patternBytes(16 * 200, 7));
        const QString trace = disk.filePath(QStringLiteral("line.trace"));
        QVERIFY2(disk.fill(PageSize), qPrintable(disk.whyNot()));
        const CliResult result = runCli({"--port", target->devicePath(), "--flash", big, "--trace", trace,
                                         "--quick-end", "--quiet", "--json"});
        QVERIFY2(result.exitCode == 6 && result.normal(), qPrintable(describe(result)));
        QVERIFY2(result.err.contains("tarnwick-cli: cannot write the trace " + trace + ": No space left on device"),
                 qPrintable(result.err));
        const QJsonObject record = onlyObject(result.out);
        QCOMPARE(record.value("outcome").toString(), QStringLiteral("success"));
        QCOMPARE(record.value("exit_status").toInt(), 6);
        QVERIFY(record.value("trace_error").toString().contains("No space left on device"));
        const QByteArray text = readBytes(QFile::encodeName(trace));
        QVERIFY(text.size() > PageSize / 2 && text.size() <= PageSize);
        QVERIFY(text.endsWith('\n'));
        const QRegularExpression line(QStringLiteral("^ +\\d+\\.\\d{6} [<>#] .*$"));
        for (const QByteArray &piece : text.chopped(1).split('\n'))
            QVERIFY2(line.match(QString::fromLatin1(piece)).hasMatch(), piece.constData());
    }

    // An output that is an input is refused before anything is opened for
    // writing, through links too; the input stays as it was, byte for byte,
    // and the target hears nothing.
    void outputOverAnInput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("link"); // "", "symlink" or "hardlink" to the input
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("settings"); // the input is named by a settings file
        QTest::newRow("--trace the firmware") << "--trace" << "" << "--flash" << false;
        QTest::newRow("--trace the firmware through a symbolic link") << "--trace" << "symlink" << "--flash" << false;
        QTest::newRow("--log the firmware through a hard link") << "--log" << "hardlink" << "--flash" << false;
        QTest::newRow("--log the EEPROM file") << "--log" << "" << "--eeprom" << false;
        QTest::newRow("--write-settings the firmware") << "--write-settings" << "" << "--flash" << false;
        QTest::newRow("--trace the settings file") << "--trace" << "symlink" << "--settings" << false;
        QTest::newRow("--trace a file the settings name") << "--trace" << "hardlink" << "--flash" << true;
    }

    void outputOverAnInput()
    {
        QFETCH(QString, output);
        QFETCH(QString, link);
        QFETCH(QString, input);
        QFETCH(bool, settings);
        QTemporaryDir dir;
        const QString firmware = writeHexFile(dir, QStringLiteral("firmware.hex"), m_flashData);
        const QString eeprom = writeHexFile(dir, QStringLiteral("eeprom.eep"), patternBytes(16 * 4, 6));
        const QString settingsFile = dir.filePath(QStringLiteral("board.txt"));
        const CliResult written = runCli({"--write-settings", settingsFile, "--flash", firmware});
        QVERIFY2(written.exitCode == 0, qPrintable(describe(written)));
        const QString inputFile = input == "--settings" ? settingsFile : input == "--eeprom" ? eeprom : firmware;
        const QByteArray original = readBytes(QFile::encodeName(inputFile));

        QString outputFile = inputFile;
        if (link == "symlink") {
            outputFile = dir.filePath(QStringLiteral("link"));
            QVERIFY(QFile::link(inputFile, outputFile));
        } else if (link == "hardlink") {
            outputFile = dir.filePath(QStringLiteral("hard"));
            QCOMPARE(::link(QFile::encodeName(inputFile).constData(), QFile::encodeName(outputFile).constData()), 0);
        }
        auto target = startSimulator();
        // A settings file names its port by number, so --write-settings gets one.
        const QString port = output == "--write-settings" ? QStringLiteral("1") : target->devicePath();
        QStringList arguments{"--port", port, output, outputFile, "--quiet"};
        if (settings || input == "--settings")
            arguments << "--settings" << settingsFile;
        if (!settings)
            arguments << (input == "--eeprom" ? "--eeprom" : "--flash") << (input == "--eeprom" ? eeprom : firmware);
        const CliResult result = runCli(arguments);
        QVERIFY2(result.exitCode == 64, qPrintable(describe(result)));
        const QString expected = output + ' ' + outputFile + " is the file of "
            + (settings ? "a file the --settings file names" : input);
        QVERIFY2(result.err.startsWith("tarnwick-cli: " + expected), qPrintable(result.err));
        QCOMPARE(readBytes(QFile::encodeName(inputFile)), original);
        QVERIFY(target->waitUntilDrained(1000));
        QCOMPARE(target->received(), QByteArray());
    }

    // The log and the trace of one run are two files.
    void logAndTraceApart()
    {
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("station.jsonl"));
        QVERIFY(writeBytes(QFile::encodeName(log), "{\"earlier\":1}\n"));
        const CliResult result = runCli({"--port", "/dev/null", "--flash", m_flashFile, "--log", log, "--trace", log});
        QVERIFY2(result.exitCode == 64, qPrintable(describe(result)));
        QVERIFY2(result.err.contains("are the same file"), qPrintable(result.err));
        QCOMPARE(readBytes(QFile::encodeName(log)), QByteArray("{\"earlier\":1}\n"));
    }

    // Names that are not UTF-8 name their own files: the firmware and the
    // settings are found, the log and the trace written under exactly the
    // name given, the record keeps the name, and a message shows the byte
    // escaped.
    void namesThatAreNotUtf8()
    {
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path()) + '/';
        const QByteArray flash = folder + "fl\xe4sh\xff.hex"; // Latin-1 "flash" and a byte no text has
        const QByteArray log = folder + "log\xfe.jsonl";
        const QByteArray trace = folder + "trace\xe9.txt";
        const QByteArray settings = folder + "r\xe9glages.txt";
        QVERIFY(writeBytes(flash, readBytes(QFile::encodeName(m_flashFile))));
        // --write-settings writes under the name given, and through a link
        // whose target is such a name.
        const QByteArray link = folder + "link.txt";
        QCOMPARE(::symlink(settings.constData(), link.constData()), 0);
        const CliResult written = runCliWithBytes({"--write-settings", link, "--baud", "57600"});
        QVERIFY2(written.exitCode == 0, qPrintable(describe(written)));
        QVERIFY(exists(settings));
        QVERIFY(!exists(QFile::encodeName(QFile::decodeName(settings))));

        auto target = startSimulator();
        const CliResult result = runCliWithBytes({"--port", target->devicePath().toUtf8(), "--settings", settings,
                                                  "--flash", flash, "--log", log, "--trace", trace, "--json",
                                                  "--quick-end", "--quiet"});
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        QCOMPARE(target->flashImage(), m_flashData);
        const QJsonObject record = onlyObject(result.out);
        QCOMPARE(record.value("baud").toInt(), 57600);
        QCOMPARE(record.value("files").toArray().at(0).toObject().value("path").toString(), fileNameFromBytes(flash));
        QVERIFY(exists(log) && exists(trace));
        QVERIFY(readBytes(trace).contains(" < ?V1.3"));
        int records = 0;
        QVERIFY(isJsonLines(readBytes(log), &records) && records == 1);
        // Nothing under the names Qt would have made of them.
        for (const QByteArray &name : {log, trace})
            QVERIFY(!exists(QFile::encodeName(QFile::decodeName(name))));

        // Several boards: each board's process gets the names as they were given.
        auto second = startSimulator();
        target->reset();
        const CliResult boards = runCliWithBytes({"--port", target->devicePath().toUtf8(), "--port",
                                                  second->devicePath().toUtf8(), "--on-error", "stop", "--flash", flash,
                                                  "--trace", trace, "--quick-end", "--quiet"});
        QVERIFY2(boards.exitCode == 0, qPrintable(describe(boards)));
        QCOMPARE(target->flashImage(), m_flashData);
        QCOMPARE(second->flashImage(), m_flashData);
        QVERIFY(exists(trace + ".1") && exists(trace + ".2"));

        const CliResult missing = runCliWithBytes({"--port", target->devicePath().toUtf8(), "--flash",
                                                   folder + "gone\xff.hex"});
        QVERIFY2(missing.exitCode == 6, qPrintable(describe(missing)));
        QVERIFY2(missing.err.contains(dir.path() + "/gone\\xff.hex: the file does not exist"), qPrintable(missing.err));
    }

    // Control characters in a name reach the terminal escaped; the record
    // keeps the real name.
    void controlCharactersInNames()
    {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("clear\x1b[2J\nname.hex"));
        const CliResult result = runCli({"--port", "/dev/null", "--flash", missing});
        QVERIFY2(result.exitCode == 6, qPrintable(describe(result)));
        QVERIFY2(!result.err.contains(QChar(0x1b)), qPrintable(result.err));
        QVERIFY2(result.err.contains("clear\\x1b[2J\\nname.hex: the file does not exist\n"), qPrintable(result.err));

        const QString odd = dir.filePath(QStringLiteral("odd\x1b]0;title\x07\rname.hex"));
        QVERIFY(QFile::copy(m_flashFile, odd));
        auto target = startSimulator();
        const CliResult sent = runCli({"--port", target->devicePath(), "--flash", odd, "--json", "--quick-end"});
        QVERIFY2(sent.exitCode == 0, qPrintable(describe(sent)));
        const QJsonObject record = onlyObject(sent.out);
        QCOMPARE(record.value("files").toArray().at(0).toObject().value("path").toString(), odd);
        QVERIFY2(!sent.err.contains(QChar(0x1b)) && !sent.err.contains(u'\r') && !sent.err.contains(QChar(0x07)),
                 qPrintable(sent.err));
    }

    // A port named through a link whose name holds an escape sequence: the
    // progress lines of several boards and their table show it escaped.
    void controlCharactersInPortNames()
    {
        auto first = startSimulator();
        auto second = startSimulator();
        QTemporaryDir dir;
        const QString odd = dir.filePath(QStringLiteral("tty\x1b[31mred"));
        QVERIFY(QFile::link(first->devicePath(), odd));
        const CliResult result = runCli({"--port", odd, "--port", second->devicePath(), "--on-error", "stop",
                                         "--flash", m_flashFile, "--quick-end"});
        QVERIFY2(result.exitCode == 0, qPrintable(describe(result)));
        QCOMPARE(first->flashImage(), m_flashData);
        QVERIFY2(!result.err.contains(QChar(0x1b)) && !result.out.contains(QChar(0x1b)), qPrintable(describe(result)));
        const QString shown = dir.path() + "/tty\\x1b[31mred";
        QVERIFY2(result.err.contains(shown + "  FLASH  [####################]"), qPrintable(result.err));
        QVERIFY2(result.out.contains(shown), qPrintable(result.out));
    }

    // A board whose process is killed leaves a record with the run's rate,
    // saying how it ended.
    void lostBoardKeepsItsRate()
    {
        SimOptions slow;
        slow.faults.answerDelayMs = 15;
        auto first = startSimulator(slow);
        auto second = startSimulator(slow);
        QTemporaryDir dir;
        const QString big = writeHexFile(dir, QStringLiteral("big.hex"), patternBytes(16 * 300, 3));
        QProcess process;
        process.start(cliProgram(), {"--flash", big, "--on-error", "stop", "--baud", "57600", "--json", "--port",
                                     first->devicePath(), "--port", second->devicePath()});
        QVERIFY(process.waitForStarted());
        QVERIFY(first->waitForRecords(5, 10000) && second->waitForRecords(5, 10000));
        const QString parent = QString::number(process.processId());
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(parent));
        QVERIFY(children.open(QIODevice::ReadOnly));
        const QList<QByteArray> pids = children.readAll().trimmed().split(' ');
        QCOMPARE(pids.size(), 2);
        for (const QByteArray &pid : pids)
            ::kill(pid_t(pid.toInt()), SIGKILL);
        QVERIFY(process.waitForFinished(20000));
        const QJsonArray boards = onlyObject(QString::fromUtf8(process.readAllStandardOutput()))
                                      .value("boards")
                                      .toArray();
        QCOMPARE(boards.size(), 2);
        for (const QJsonValue &board : boards) {
            QCOMPARE(board.toObject().value("outcome").toString(), QStringLiteral("lost"));
            QCOMPARE(board.toObject().value("baud").toInt(), 57600);
            const QString reason = board.toObject().value("reason").toString();
            QVERIFY2(reason.contains(QLatin1String("ended abnormally: killed by signal 9")), qPrintable(reason));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliOutputs)
#include "test_cli_outputs.moc"
