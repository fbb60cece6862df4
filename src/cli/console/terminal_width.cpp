/*
 * Asks the terminal for its width, then falls back to the COLUMNS variable, then to a default.
 */
#include "cli/console/terminal_width.h"

#include "cli/console/decimal_text.h"

#include <QtGlobal>
#include <sys/ioctl.h>

namespace {

constexpr int DefaultColumns = 80;

} // namespace

int terminalColumns(int fd)
{
    winsize size{};
    // A column count of zero means the size is unknown, so the environment is tried instead.
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    const QString columns = qEnvironmentVariable("COLUMNS");
    bool ok = false;
    const int fromShell = columns.toInt(&ok);
    // isDecimal rejects a sign or blanks that toInt alone would accept.
    if (isDecimal(columns) && ok && fromShell > 0)
        return fromShell;
    return DefaultColumns;
}
