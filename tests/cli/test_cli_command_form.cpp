// tarnwick-cli's two forms as its users run them, each a process of its own
// against simulated targets on pseudo-terminals: a command does what its
// flat form does (the same exit status, standard output, standard error and
// files written), its mistakes are told in the command's name, and help
// COMMAND is COMMAND --help.

#include "sim/simulator_thread.h"
#include "support/cli_test_files.h"
#include "support/file_helpers.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int RunMs = 60000;

// How the simulated targets of a case misbehave, if at all.
using TargetSetup = std::function<void(SimOptions &)>;

// A run of one form, with what it wrote: its streams and the files it made
// in its own folder, the names that differ from run to run (the targets'
// devices, the folder) and the figures of time put as words.
struct FormRun
{
    CliResult result;
    QStringList out;
    QStringList err;
    QStringList files; // "name: content", in name order
};

QString steady(QString text, const std::vector<std::unique_ptr<SimulatorThread>> &targets, const QString &folder)
{
    for (size_t i = 0; i < targets.size(); ++i)
        text.replace(targets.at(i)->devicePath(), QStringLiteral("PORT%1").arg(i + 1));
    text.replace(folder, QStringLiteral("FOLDER"));
    static const QList<QPair<QRegularExpression, QString>> figures{
        {QRegularExpression(QStringLiteral("\"seconds\":[0-9.eE+-]+")), QStringLiteral("\"seconds\":S")},
        {QRegularExpression(QStringLiteral("\"time_stamp\":\"[^\"]*\"")), QStringLiteral("\"time_stamp\":T")},
        {QRegularExpression(QStringLiteral("\\b[0-9]+\\.[0-9]+ s\\b")), QStringLiteral("S s")},
        // The seconds column of the table of several boards.
        {QRegularExpression(QStringLiteral("  [0-9]+\\.[0-9]+$"), QRegularExpression::MultilineOption),
         QStringLiteral("  S")},
    };
    for (const auto &[figure, word] : figures)
        text.replace(figure, word);
    return text;
}

// The lines of a stream; progress lines, which come as the clock says, are
// left out, and the lines of several boards, which come as their processes
// run, are put board by board, each board's in the order they came.
QStringList steadyLines(const QString &text)
{
    static const QRegularExpression progress(QStringLiteral(" lines, [0-9]+ remaining, "));
    static const QRegularExpression board(QStringLiteral("^PORT[0-9]+  "));
    QStringList lines = text.split(u'\n');
    lines.removeIf([](const QString &line) { return line.contains(progress); });
    std::stable_sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) {
        return board.match(a).captured() < board.match(b).captured();
    });
    return lines;
}

// arguments with their places filled: {port1}, {port2} the targets' devices,
// {folder} the run's own folder, {files} that of the firmware files.
QStringList filled(QStringList arguments, const std::vector<std::unique_ptr<SimulatorThread>> &targets,
                   const QString &folder, const QString &files)
{
    for (QString &argument : arguments) {
        for (size_t i = 0; i < targets.size(); ++i)
            argument.replace(QStringLiteral("{port%1}").arg(i + 1), targets.at(i)->devicePath());
        argument.replace(QStringLiteral("{folder}"), folder).replace(QStringLiteral("{files}"), files);
    }
    return arguments;
}

// Runs tarnwick-cli with arguments against fresh targets of its own.
FormRun runForm(const QStringList &arguments, int targetCount, const TargetSetup &setup, const QString &files)
{
    SimOptions options;
    setup(options);
    std::vector<std::unique_ptr<SimulatorThread>> targets;
    for (int i = 0; i < targetCount; ++i)
        targets.push_back(startSimulator(options));
    QTemporaryDir folder;
    FormRun run;
    run.result = runCliProgram(cliProgram(), filled(arguments, targets, folder.path(), files), RunMs);
    run.out = steadyLines(steady(run.result.out, targets, folder.path()));
    run.err = steadyLines(steady(run.result.err, targets, folder.path()));
    // A record store is a database of its own making, not text to compare.
    for (const QString &name : QDir(folder.path()).entryList(QDir::Files, QDir::Name)) {
        if (!name.endsWith(QLatin1String(".db")))
            run.files << name + QStringLiteral(": ")
                    + steady(QString::fromUtf8(readFile(folder.filePath(name))), targets, folder.path());
    }
    return run;
}

// The command form of a flat command line: the command's word first, its
// flat option left out.
QStringList commandForm(const QString &command, QStringList flat, const QString &flatOption)
{
    flat.removeAll(flatOption);
    return QStringList{command} + flat;
}

} // namespace

Q_DECLARE_METATYPE(TargetSetup)

class TestCliCommandForm : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;
    QString m_store;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(cliProgram()), qPrintable(cliProgram() + " is not built"));
        writeHexFile(m_files, QStringLiteral("app.hex"), patternBytes(16 * 20, 1));
        writeHexFile(m_files, QStringLiteral("data.eep"), patternBytes(16 * 3, 2));
        QVERIFY(writeFile(m_files.filePath(QStringLiteral("broken.hex")), ":10000000ZZ\n"));
        // A store that holds one board, for the history.
        m_store = QStringLiteral("sqlite:") + m_files.filePath(QStringLiteral("boards.db"));
        auto target = startSimulator();
        const CliResult flashed = runCliProgram(cliProgram(),
                                                {"--port", target->devicePath(), "--flash",
                                                 m_files.filePath(QStringLiteral("app.hex")), "--records", m_store},
                                                RunMs);
        QVERIFY2(flashed.exitCode == 0, qPrintable(describe(flashed)));
    }

    // The same run in both forms: the same exit status, the same words on
    // both streams and in the files written.
    void sameRunInBothForms_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("flatOption"); // the flat form's word for the command; empty for none
        QTest::addColumn<QStringList>("flat");
        QTest::addColumn<int>("targets");
        QTest::addColumn<TargetSetup>("setup");
        QTest::addColumn<int>("exitCode");
        const TargetSetup asMade = [](SimOptions &) {};
        const QString app = QStringLiteral("{files}/app.hex");
        const QString eeprom = QStringLiteral("{files}/data.eep");
        QTest::newRow("flash, one board") << "flash" << "" << QStringList{"--port", "{port1}", "--flash", app}
                                          << 1 << asMade << 0;
        QTest::newRow("flash and EEPROM, JSON and log")
            << "flash" << "" << QStringList{"-p", "{port1}", "-e", eeprom, "-f", app, "--json", "--log", "{folder}/l"}
            << 1 << asMade << 0;
        QTest::newRow("an old bootloader refuses the EEPROM")
            << "flash" << "" << QStringList{"-p", "{port1}", "-e", eeprom, "-f", app, "--json"} << 1
            << TargetSetup([](SimOptions &o) { o.version = "1.2"; }) << 4;
        QTest::newRow("checksum errors, stopped")
            << "flash" << "" << QStringList{"-p", "{port1}", "-f", app, "--on-error", "stop", "--json"} << 1
            << TargetSetup([](SimOptions &o) {
                   o.faults.checksumErrorRecord = 4;
                   o.faults.checksumErrorTimes = 9;
               })
            << 7;
        QTest::newRow("a broken file") << "flash" << "" << QStringList{"-p", "{port1}", "-f", "{files}/broken.hex"}
                                       << 1 << asMade << 6;
        QTest::newRow("nothing to send") << "flash" << "" << QStringList{"-p", "{port1}"} << 1 << asMade << 64;
        QTest::newRow("two boards at once")
            << "flash" << ""
            << QStringList{"-p", "{port1}", "-p", "{port2}", "-f", app, "--on-error", "stop", "--json", "--log",
                           "{folder}/l"}
            << 2 << asMade << 0;
        QTest::newRow("a station of one board")
            << "station" << "--station"
            << QStringList{"--station", "--station-count", "1", "--wait", "--station-gap", "0.2", "--on-error",
                           "stop", "-p", "{port1}", "-f", app, "--records", "sqlite:{folder}/s.db", "--json"}
            << 1 << TargetSetup([](SimOptions &o) { o.resetAfterOpenMs = 300; }) << 0;
        QTest::newRow("the monitor alone")
            << "monitor" << "--monitor"
            << QStringList{"--monitor", "-p", "{port1}", "--timeout", "0.5", "--log", "{folder}/l"} << 1 << asMade
            << 0;
        QTest::newRow("the history") << "history" << "--history" << QStringList{"--history", "--records", m_store}
                                     << 0 << asMade << 0;
        QTest::newRow("the history in JSON")
            << "history" << "--history" << QStringList{"--history", "--records", m_store, "--json"} << 0 << asMade
            << 0;
        QTest::newRow("the ports") << "ports" << "--list-ports" << QStringList{"--list-ports"} << 0 << asMade << 0;
        QTest::newRow("a settings file")
            << "settings" << "--write-settings"
            << QStringList{"--port", "2", "--baud", "115200", "-f", app, "--ready-char", "R", "--write-settings",
                           "{folder}/board.txt"}
            << 0 << asMade << 0;
    }

    void sameRunInBothForms()
    {
        QFETCH(QString, command);
        QFETCH(QString, flatOption);
        QFETCH(QStringList, flat);
        QFETCH(int, targets);
        QFETCH(TargetSetup, setup);
        QFETCH(int, exitCode);
        const FormRun flatRun = runForm(flat, targets, setup, m_files.path());
        const FormRun commandRun = runForm(commandForm(command, flat, flatOption), targets, setup, m_files.path());
        QVERIFY2(flatRun.result.finished && flatRun.result.exitCode == exitCode, qPrintable(describe(flatRun.result)));
        QVERIFY2(commandRun.result.finished && commandRun.result.exitCode == exitCode,
                 qPrintable(describe(commandRun.result)));
        QVERIFY2(!(flatRun.out + flatRun.err + flatRun.files).join(QString()).trimmed().isEmpty(),
                 "nothing to compare");
        QCOMPARE(commandRun.out, flatRun.out);
        QCOMPARE(commandRun.err, flatRun.err);
        QCOMPARE(commandRun.files, flatRun.files);
    }

    // A mistake on the command line: the command's name on its first line,
    // the command's usage after it, the usage exit status, nothing done.
    void mistakesNameTheCommand_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("an option of another command")
            << QStringList{"history", "--flash", "app.hex"}
            << QStringList{"tarnwick-cli history: --flash is not an option of history (tarnwick-cli history --help "
                           "lists them)",
                           "Usage: tarnwick-cli history [options]",
                           "Try 'tarnwick-cli history --help' for more information."};
        QTest::newRow("a bad value")
            << QStringList{"flash", "--port", "9"}
            << QStringList{"tarnwick-cli flash: --port 9: a Com number is 1 to 8",
                           "Usage: tarnwick-cli flash [options] --flash FILE [--eeprom FILE]",
                           "Try 'tarnwick-cli flash --help' for more information."};
        QTest::newRow("an output that is an input")
            << QStringList{"settings", "--flash", "{files}/app.hex", "{files}/app.hex"}
            << QStringList{"tarnwick-cli settings: --write-settings {files}/app.hex is the file of --flash "
                           "({files}/app.hex); an output never writes over an input, so nothing was written"};
        QTest::newRow("an unknown command")
            << QStringList{"flsh", "--port", "1"}
            << QStringList{"tarnwick-cli: unknown command 'flsh'; the commands are flash, station, monitor, history, "
                           "ports, settings, help",
                           "Usage: tarnwick-cli COMMAND [options]",
                           "The commands: flash, station, monitor, history, ports, settings, help",
                           "Try 'tarnwick-cli --help' for more information."};
        QTest::newRow("help of an unknown command")
            << QStringList{"help", "flsh"}
            << QStringList{"tarnwick-cli help: unknown command 'flsh'; the commands are flash, station, monitor, "
                           "history, ports, settings, help",
                           "Usage: tarnwick-cli help [COMMAND]",
                           "Try 'tarnwick-cli help --help' for more information."};
    }

    void mistakesNameTheCommand()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, lines);
        for (QString &argument : arguments)
            argument.replace(QStringLiteral("{files}"), m_files.path());
        for (QString &line : lines)
            line.replace(QStringLiteral("{files}"), m_files.path());
        const CliResult result = runCliProgram(cliProgram(), arguments, RunMs);
        QVERIFY2(result.exitCode == 64, qPrintable(describe(result)));
        QCOMPARE(result.out, QString());
        QCOMPARE(result.err.split(u'\n', Qt::SkipEmptyParts), lines);
    }

    // help COMMAND prints what COMMAND --help does, and help what --help does.
    void helpOfACommand_data()
    {
        QTest::addColumn<QString>("command");
        for (const char *command : {"flash", "station", "monitor", "history", "ports", "settings", "help"})
            QTest::newRow(command) << command;
        QTest::newRow("none") << "";
    }

    void helpOfACommand()
    {
        QFETCH(QString, command);
        const QStringList named = command.isEmpty() ? QStringList() : QStringList{command};
        const CliResult help = runCliProgram(cliProgram(), QStringList{"help"} + named, RunMs);
        const CliResult asked = runCliProgram(cliProgram(), named + QStringList{"--help"}, RunMs);
        QVERIFY2(help.exitCode == 0 && help.err.isEmpty(), qPrintable(describe(help)));
        QVERIFY2(asked.exitCode == 0 && asked.err.isEmpty(), qPrintable(describe(asked)));
        QCOMPARE(help.out, asked.out);
        QVERIFY2(help.out.startsWith(QStringLiteral("Usage: tarnwick-cli ") + command), qPrintable(help.out));
    }
};

QTEST_GUILESS_MAIN(TestCliCommandForm)
#include "test_cli_command_form.moc"
