// The manual page of tarnwick-cli lists the options of the option table, no
// more and no fewer, each under its group's subsection and in the table's
// order, headed with the same names and argument as --help; and the commands
// of the command table, in its order, each with the options it takes.

#include "cli/options/cli_help.h"
#include "cli/options/option_table.h"

#include <QFile>
#include <QList>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

struct Entry
{
    QString group;
    QString heading;
};

// The roff of a heading line, such as
//   .BR \-p ", " \-\-port " \fIN\fR|\fIPATH\fR"
// as text ("-p, --port N|PATH"): the macro's arguments, a quoted one with its
// blanks, joined as the macro joins them (the alternating fonts without a
// space between).
QString plainHeading(const QString &line)
{
    static const QRegularExpression macroAndArguments(QStringLiteral("^\\.([BIR]{1,2})\\s+(.*)$"));
    static const QRegularExpression argument(QStringLiteral("\"([^\"]*)\"|(\\S+)"));
    const QRegularExpressionMatch macro = macroAndArguments.match(line);
    if (!macro.hasMatch())
        return line;
    QStringList words;
    for (const QRegularExpressionMatch &word : argument.globalMatch(macro.captured(2)))
        words << (word.hasCaptured(1) ? word.captured(1) : word.captured(2));
    QString text = words.join(macro.captured(1).size() == 1 ? QStringLiteral(" ") : QString());
    text.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    return text.trimmed();
}

// The entries of the OPTIONS section: the line after each .TP, with the .SS
// it stands under.
QList<Entry> manualEntries(const QString &page)
{
    QList<Entry> entries;
    const QStringList lines = page.split(u'\n');
    bool inOptions = false;
    QString group;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(QStringLiteral(".SH ")))
            inOptions = line == QStringLiteral(".SH OPTIONS");
        else if (inOptions && line.startsWith(QStringLiteral(".SS ")))
            group = line.mid(4).remove(u'"');
        else if (inOptions && line == QStringLiteral(".TP") && i + 1 < lines.size())
            entries.append({group, plainHeading(lines.at(i + 1))});
    }
    return entries;
}

// The text of a roff line: fonts and the escapes of dashes left out.
QString plainText(QString line)
{
    line.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    return line.replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

// The commands of the COMMANDS section: the first word after each .TP, with
// the options its "Options:" line and the lines after it name.
QList<Entry> manualCommands(const QString &page)
{
    QList<Entry> commands;
    const QStringList lines = page.split(u'\n');
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    bool inCommands = false;
    bool inOptions = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(QStringLiteral(".SH ")))
            inCommands = line == QStringLiteral(".SH COMMANDS");
        if (!inCommands)
            continue;
        if (line == QStringLiteral(".TP") && i + 1 < lines.size())
            commands.append({plainText(lines.at(i + 1)).section(u' ', 0, 0), QString()});
        inOptions = !commands.isEmpty() && (line.startsWith(QStringLiteral("Options: "))
                                            || (inOptions && !line.startsWith(u'.')));
        if (!inOptions)
            continue;
        for (const QRegularExpressionMatch &name : option.globalMatch(plainText(line)))
            commands.last().heading += name.captured() + u' ';
    }
    return commands;
}

// Each command with the long names of the options it takes, as the table has
// them.
QList<Entry> tableCommands()
{
    QList<Entry> commands;
    for (const CliCommandRow &command : cliCommandTable()) {
        commands.append({command.name, QString()});
        for (const CliOptionRow &row : cliOptionTable()) {
            if (row.commands.contains(command.command))
                commands.last().heading += QStringLiteral("--") + row.name + u' ';
        }
    }
    return commands;
}

// Whether the top-level --help lists the option: those of every command,
// those of none, and those of the flat form that stand for a command.
bool inTopLevelHelp(const CliOptionRow &row)
{
    const QList<CliCommandRow> &commands = cliCommandTable();
    return row.commands.isEmpty() || row.commands == CommandSet::all()
        || std::any_of(commands.begin(), commands.end(),
                       [&row](const CliCommandRow &command) { return command.flatOption == row.name; });
}

bool headsAnOption(const QString &help, const CliOptionRow &row)
{
    const QRegularExpression heading(QStringLiteral("\\n  ") + QRegularExpression::escape(row.heading())
                                     + QStringLiteral("( |\\n)"));
    return heading.match(help).hasMatch();
}

QString manualPage()
{
    QFile page(qEnvironmentVariable("TARNWICK_SOURCE_DIR") + QStringLiteral("/docs/tarnwick-cli.1"));
    if (!page.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(page.fileName()));
    return QString::fromUtf8(page.readAll());
}

QList<Entry> tableEntries()
{
    QList<Entry> entries;
    for (const OptionGroupText &group : cliOptionGroups()) {
        for (const CliOptionRow &row : cliOptionTable()) {
            if (row.group == group.group)
                entries.append({QString::fromLatin1(group.manualHeading), row.heading()});
        }
    }
    return entries;
}

QStringList described(const QList<Entry> &entries)
{
    QStringList lines;
    for (const Entry &entry : entries)
        lines << entry.group + QStringLiteral(": ") + entry.heading;
    return lines;
}

} // namespace

class TestCliManual : public QObject
{
    Q_OBJECT

private slots:
    void headingsAsRoffReads_data()
    {
        QTest::addColumn<QString>("roff");
        QTest::addColumn<QString>("text");
        QTest::newRow("short and long, argument in italics")
            << ".BR \\-p \", \" \\-\\-port \" \\fIN\\fR|\\fIPATH\\fR\"" << "-p, --port N|PATH";
        QTest::newRow("argument in italics by the macro") << ".BI \\-\\-reset\\-ms \" MS\"" << "--reset-ms MS";
        QTest::newRow("a switch") << ".B \\-\\-no\\-check" << "--no-check";
        QTest::newRow("choices") << ".BR \\-\\-on-error \" continue|stop\"" << "--on-error continue|stop";
    }

    void headingsAsRoffReads()
    {
        QFETCH(QString, roff);
        QFETCH(QString, text);
        QCOMPARE(plainHeading(roff), text);
    }

    // The page lists what the table has, in its groups and order.
    void manualPageListsTheTable()
    {
        const QList<Entry> manual = manualEntries(manualPage());
        QVERIFY(manual.size() > 20);
        QCOMPARE(described(manual), described(tableEntries()));
    }

    // The page lists the commands of the command table, in its order, each
    // with exactly the options it takes.
    void manualPageListsTheCommands()
    {
        const QList<Entry> manual = manualCommands(manualPage());
        QCOMPARE(manual.size(), cliCommandTable().size());
        QCOMPARE(described(manual), described(tableCommands()));
    }

    // The helps head every option of the table as the page does: each
    // command's help exactly the command's options, and --help those of
    // every command and those of the flat form alone.
    void helpListsTheTable()
    {
        const QString help = cliHelp();
        for (const CliOptionRow &row : cliOptionTable()) {
            QVERIFY2(headsAnOption(help, row) == inTopLevelHelp(row), qPrintable(row.heading()));
            for (const CliCommandRow &command : cliCommandTable()) {
                QVERIFY2(headsAnOption(cliCommandHelp(command.command), row) == row.commands.contains(command.command),
                         qPrintable(command.name + QStringLiteral(": ") + row.heading()));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestCliManual)
#include "test_cli_manual.moc"
