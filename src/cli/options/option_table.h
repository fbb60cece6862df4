#pragma once

#include "cli/options/command_table.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct CliOptions;

// The sections of tarnwick-cli's options, in the order --help and the manual
// page show them.
enum class OptionGroup {
    Connection,
    Files,
    Protocol,
    Questions,
    Station,
    Production,
    Monitor,
    Output,
};

struct OptionGroupText
{
    OptionGroup group;
    // The manual page's subsection (.SS) for the group.
    const char *manualHeading;
    // --help's heading, its own lines, without the colon at the end.
    QString helpHeading;
    // Where --help starts an option's text on its first line. The protocol
    // texts and --on-error line up further right than the rest, as they
    // always did; every later line of a text starts at TextColumn.
    int firstColumn;
    // Lines of --help right after the group's options; empty for none.
    QString helpAfter;
    // The commands whose help has those lines.
    CommandSet afterFor = {};
};

// Every option of tarnwick-cli, one row each: the parser, --help and the
// bash completion are made from these rows, and a test holds the manual page
// to them. An option is added by adding its row.
struct CliOptionRow
{
    // What a row does with the values given, in the order given (one or more;
    // none for a switch); an error for the user as one line, or empty. Rows
    // are read in the table's order, so a row may look at what the rows
    // before it set.
    using Reader = std::function<QString(const QStringList &values, CliOptions &options)>;

    QString name;      // the long name, without the dashes
    QChar shortName;   // null when it has none
    QString argument;  // what the value is called ("FILE", "continue|stop"); empty for a switch
    QString help;      // --help's text, the lines as --help breaks them
    OptionGroup group;
    // The commands that take the option; the flat form takes every option.
    CommandSet commands;
    Reader read;
    // What the completion offers as the value; empty: the choices the
    // argument lists ("continue|stop"), or nothing. A FILE or PATH
    // argument is also completed as a file name.
    QStringList offered = {};

    bool takesValue() const { return !argument.isEmpty(); }
    // "-p, --port N|PATH", "--json": how --help and the manual page head it.
    QString heading() const;
    // The values the completion offers.
    QStringList offeredValues() const;
    // Whether the completion offers file names for the value.
    bool offersFiles() const;
};

const QList<CliOptionRow> &cliOptionTable();
const QList<OptionGroupText> &cliOptionGroups();
// The row of the option of that long name; nullptr for none.
const CliOptionRow *findCliOption(const QString &name);

// Where --help's texts continue on their later lines.
inline constexpr int TextColumn = 26;

// Checks that look at several options at once, made after every row has been
// read; an error for the user as one line, or empty.
QString checkOptionsTogether(CliOptions &options);
