#pragma once

#include <QString>
#include <stdexcept>

// The one failure type of the program. Failing platform operations (the serial
// port, files, dialogs) and checked 16-bit arithmetic throw it; whoever runs a
// sequence of such operations catches it once and decides what the user sees.
class Failure : public std::runtime_error
{
public:
    // What failed, as far as the place that throws can tell: a script that
    // sorts boards by their status must not blame the firmware file for an
    // adapter that was unplugged while that file was being sent.
    enum class Cause {
        Other,  // nothing more is known; whoever catches it decides by context
        Device, // the serial device: gone, refusing, held by another program
        File,   // a file: missing, unreadable, not what it should be
    };

    explicit Failure(const QString &reason, const QString &hint = QString());
    Failure(Cause cause, const QString &reason, const QString &hint = QString());

    // A readable reason, for tests and the command-line front end. The window
    // shows its own fixed messages instead.
    QString reason() const;
    // What the user can do about it (join a group, remove a lock file);
    // empty when there is nothing to say. The window shows it as the detail
    // of its message.
    QString hint() const;
    // The reason and the hint together, as the detail behind a message box
    // whose own text stays the fixed message.
    QString detail() const;
    Cause cause() const;

private:
    Cause m_cause = Cause::Other;
    QString m_reason;
    QString m_hint;
};
