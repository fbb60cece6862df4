#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

// The commands of tarnwick-cli, "tarnwick-cli COMMAND [options]", in the
// order --help lists them.
enum class CliCommand {
    Flash,
    Station,
    Monitor,
    History,
    Ports,
    Settings,
    Help,
};

// The commands an option belongs to.
class CommandSet
{
public:
    constexpr CommandSet() = default;
    constexpr CommandSet(std::initializer_list<CliCommand> commands)
    {
        for (const CliCommand command : commands)
            m_bits |= bit(command);
    }
    static constexpr CommandSet all()
    {
        CommandSet set;
        set.m_bits = bit(CliCommand::Help) * 2 - 1;
        return set;
    }

    constexpr bool contains(CliCommand command) const { return (m_bits & bit(command)) != 0; }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr CommandSet operator|(CommandSet other) const
    {
        CommandSet set;
        set.m_bits = m_bits | other.m_bits;
        return set;
    }
    constexpr bool operator==(const CommandSet &) const = default;

private:
    static constexpr unsigned bit(CliCommand command) { return 1u << unsigned(command); }
    unsigned m_bits = 0;
};

// One command: its name, what --help says of it, and the option of the flat
// form it stands for.
struct CliCommandRow
{
    CliCommand command;
    QString name;
    // What its usage line has after "tarnwick-cli NAME": options and operands.
    QString usage;
    // The line of the list of commands.
    QString summary;
    // What the command does, atop its own help; wrapped as the help prints it.
    QString about;
    // The option of the flat form that the command stands for, without the
    // dashes ("list-ports"); empty for none. The command implies it: in the
    // command form it is not an option of its own.
    QString flatOption;
    // What the flat form's option does beyond standing for the command, for
    // the help's list of them; empty for nothing.
    QString flatNote;
    // What the command takes after its options: "FILE", "[COMMAND]"; empty
    // for nothing.
    QString operand;
};

const QList<CliCommandRow> &cliCommandTable();
const CliCommandRow &cliCommandRow(CliCommand command);
// The command of that name; nullptr for none.
const CliCommandRow *findCliCommand(const QString &name);
// "flash, station, ..., help": the commands by name.
QString cliCommandNames();

// What tarnwick-cli's errors start with: "tarnwick-cli: ", or in the command
// form "tarnwick-cli flash: ".
QString cliErrorPrefix(std::optional<CliCommand> command);
