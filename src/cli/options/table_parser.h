#pragma once

#include "cli/options/cli_options.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

// A command line read by the option table: which options were given, in the
// order given, with their values, and the words that are no option. The flat
// form and the command form read their options alike.
class TableParser
{
public:
    TableParser();

    // arguments: the program first. False when they cannot be read: an
    // unknown option, a value missing (errorText() says which).
    bool parse(const QStringList &arguments);
    QString errorText() const { return m_parser.errorText(); }
    QStringList positionalArguments() const { return m_parser.positionalArguments(); }
    bool isSet(const QString &name) const { return m_parser.isSet(name); }

    // The options given, in order, each under its long name with its value.
    QList<CliOptions::Given> givenOptions() const;

    // An option the command line does not name but stands for, as if given
    // first: the flat form's option of a command.
    struct Implied
    {
        QString name;
        QStringList values;
    };
    // Reads every row given, and the implied one, in the table's order, so
    // that a row may look at what the rows before it set; the first error.
    QString readRows(CliOptions &options, const std::optional<Implied> &implied = std::nullopt) const;

private:
    QCommandLineParser m_parser;
    QList<QCommandLineOption> m_every; // one for each row of the table, in its order
};
