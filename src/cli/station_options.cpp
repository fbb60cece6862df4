#include "cli/station_options.h"

#include "cli/cli_options.h"

#include <QCommandLineParser>
#include <cmath>

StationOptions addStationOptions(QCommandLineParser &parser)
{
    StationOptions station;
    parser.addOptions(station.all());
    return station;
}

QString readStationOptions(const QCommandLineParser &parser, const StationOptions &station, CliOptions &options)
{
    options.json = parser.isSet(station.json);
    options.quickEnd = parser.isSet(station.quickEnd);
    options.checkFiles = !parser.isSet(station.noCheck);
    if (parser.isSet(station.log)) {
        options.logFile = parser.value(station.log);
        if (options.logFile.isEmpty())
            return QStringLiteral("--log needs a file name");
    }
    if (parser.isSet(station.trace)) {
        options.traceFile = parser.value(station.trace);
        if (options.traceFile.isEmpty())
            return QStringLiteral("--trace needs a file name");
    }
    if (parser.isSet(station.timeout)) {
        bool ok = false;
        const double seconds = parser.value(station.timeout).toDouble(&ok);
        // A day is far beyond any download; the bound keeps the timer's
        // milliseconds within range.
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > 86400)
            return QStringLiteral("--timeout %1: say a number of seconds above 0 (at most 86400)")
                .arg(parser.value(station.timeout));
        options.timeoutSeconds = seconds;
    }
    if (options.ports.size() > 1 && !options.onErrorGiven)
        return QStringLiteral("several ports: say how questions are answered with --on-error continue|stop");
    if (options.ports.size() > 1 && options.ports.removeDuplicates() > 0)
        return QStringLiteral("--port: the same port is named twice");
    return {};
}

QString stationHelp()
{
    return QStringLiteral(
        "Production stations and scripts:\n"
        "  --no-check              send the files unchecked. Without it every file is\n"
        "                          read through and checked as Intel HEX before the\n"
        "                          port is opened (records, checksums, an end record,\n"
        "                          at most 32767 lines); a bad file ends with status 6\n"
        "                          and nothing is sent\n"
        "  --json                  print one JSON object on standard output instead of\n"
        "                          the final message (fields: see the manual)\n"
        "  --log FILE              append the same object to FILE as one line for every\n"
        "                          run (JSON Lines), one line per board\n"
        "  --trace FILE            write a time-stamped transcript of both directions\n"
        "                          of the line to FILE (FILE.1, FILE.2, ... per port\n"
        "                          with several ports)\n"
        "  --timeout SECONDS       cancel the run when it has lasted this long, as\n"
        "                          Ctrl-C would; exit status 9. The run ends within\n"
        "                          about a second after, whatever it waits for\n"
        "  --quick-end             end the wait after the last line as soon as the\n"
        "                          bootloader's end answer is in (default: the full\n"
        "                          2 to 3 s, as the window waits)\n"
        "Several boards: give --port once per board. The same files go to every port\n"
        "at once, one download per port in a process of its own, with one progress\n"
        "line per board and a table of the outcomes at the end; --on-error is then\n"
        "required. The exit status is 0 when every board succeeded, otherwise that of\n"
        "the first board that failed, in the order the ports were given.\n");
}
