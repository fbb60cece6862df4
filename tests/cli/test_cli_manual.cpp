// The manual page of tarnwick-cli lists the options of the option table, no
// more and no fewer, each under its group's subsection and in the table's
// order, headed with the same names and argument as --help.

#include "cli/options/cli_help.h"
#include "cli/options/option_table.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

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
        QFile page(qEnvironmentVariable("TARNWICK_SOURCE_DIR") + QStringLiteral("/docs/tarnwick-cli.1"));
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(page.fileName()));
        const QList<Entry> manual = manualEntries(QString::fromUtf8(page.readAll()));
        QVERIFY(manual.size() > 20);
        QCOMPARE(described(manual), described(tableEntries()));
    }

    // --help heads every option of the table as the page does.
    void helpListsTheTable()
    {
        const QString help = cliHelp();
        for (const CliOptionRow &row : cliOptionTable()) {
            const QRegularExpression heading(QStringLiteral("\\n  ") + QRegularExpression::escape(row.heading())
                                             + QStringLiteral("( |\\n)"));
            QVERIFY2(heading.match(help).hasMatch(), qPrintable(row.heading()));
        }
    }
};

QTEST_GUILESS_MAIN(TestCliManual)
#include "test_cli_manual.moc"
