/*
 * Builds one QCommandLineOption per row of cliOptionTable, kept in table order in m_every, so an
 * index into the table is also an index into m_every. After parse, givenOptions rebuilds the order
 * of what was typed, and readRows hands each given row's values to that row's reader.
 */
#include "cli/options/table_parser.h"

#include "cli/options/option_table.h"

#include <QHash>
#include <algorithm>

TableParser::TableParser()
{
    // Single-dash words such as -port are read as long options, not as a bundle of short ones.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const CliOptionRow &row : cliOptionTable()) {
        QStringList names{row.name};
        // The short name goes first, so the long name is last and names().constLast() gives the
        // key used everywhere else.
        if (!row.shortName.isNull())
            names.prepend(QString(row.shortName));
        m_every << QCommandLineOption(names, QString(), row.argument);
    }
    m_parser.addOptions(m_every);
}

bool TableParser::parse(const QStringList &arguments)
{
    return m_parser.parse(arguments);
}

QList<CliOptions::Given> TableParser::givenOptions() const
{
    QList<CliOptions::Given> given;
    // optionNames lists an option once per occurrence, and values gives all its values in order,
    // so this counter pairs the n-th occurrence with the n-th value: --port a --port b gives a,
    // then b.
    QHash<QString, int> taken; // values taken so far, per option
    for (const QString &name : m_parser.optionNames()) {
        // The parser knows no other names than those of the table.
        const auto known = [&name](const QCommandLineOption &option) { return option.names().contains(name); };
        const QCommandLineOption &option = *std::find_if(m_every.begin(), m_every.end(), known);
        const QString key = option.names().constLast();
        CliOptions::Given entry{key, std::nullopt};
        if (!option.valueName().isEmpty())
            entry.value = m_parser.values(option).value(taken[key]++);
        given.append(entry);
    }
    return given;
}

QString TableParser::readRows(CliOptions &options, const std::optional<Implied> &implied) const
{
    const QList<CliOptionRow> &table = cliOptionTable();
    for (qsizetype i = 0; i < table.size(); ++i) {
        // A row named by implied is read with implied->values in place of anything the command
        // line gave it.
        const bool isImplied = implied && implied->name == table.at(i).name;
        if (!isImplied && !m_parser.isSet(m_every.at(i)))
            continue;
        const QString error = table.at(i).read(isImplied ? implied->values : m_parser.values(m_every.at(i)), options);
        if (!error.isEmpty())
            return error;
    }
    return {};
}
