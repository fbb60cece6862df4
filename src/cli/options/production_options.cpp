/*
 * Reads the production-line options into CliOptions, each from the last value given for it, then
 * checks how they combine. Each reader returns an empty string on success or a one-line usage
 * error that names the option and its value. checkProductionOptions looks at the finished options
 * and at givenOptions, so it belongs after every reader has run.
 */
#include "cli/options/production_options.h"

#include "cli/options/cli_options.h"
#include "cli/console/decimal_text.h"

#include <algorithm>
#include <cmath>

namespace {

// A whole number from 0 up, as the options take it.
std::optional<qint64> wholeNumber(const QString &text)
{
    // Both tests are needed: isDecimal decides which text counts as a number at all, and
    // toLongLong's ok catches digit strings too long for qint64, such as twenty nines.
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!isDecimal(text) || !ok)
        return std::nullopt;
    return number;
}

} // namespace

QString readRecordsOption(const QStringList &values, CliOptions &options)
{
    QString problem;
    // Only the last value counts; on failure records is left empty and readStoreLocation's reason
    // is returned as the error.
    options.records = readStoreLocation(values.constLast(), &problem);
    return options.records ? QString() : problem;
}

QString readSerialAtOption(const QStringList &values, CliOptions &options)
{
    const QString &value = values.constLast();
    // Without a colon indexOf gives -1, left(-1) is the whole value and no address is read; colon
    // > 0 also refuses an empty memory name, so ":0x10" fails while "flash:0x10" gives Flash at
    // 0x10.
    const qsizetype colon = value.indexOf(u':');
    const QString memory = value.left(colon);
    const std::optional<quint32> address = colon > 0 ? byteAddress(value.sliced(colon + 1)) : std::nullopt;
    if ((memory != QLatin1String("eeprom") && memory != QLatin1String("flash")) || !address) {
        return QStringLiteral("--serial-at %1: say eeprom:ADDRESS or flash:ADDRESS (a byte address, decimal or 0x "
                              "and hex digits)")
            .arg(value);
    }
    // Only eeprom and flash get this far, so anything that is not flash is Eeprom.
    options.serialAt = CliOptions::SerialPlacement{
        memory == QLatin1String("flash") ? MemoryKind::Flash : MemoryKind::Eeprom, *address};
    return {};
}

QString readSerialFormatOption(const QStringList &values, CliOptions &options)
{
    QString problem;
    const std::optional<SerialNumberFormat> format = readSerialNumberFormat(values.constLast(), &problem);
    if (!format)
        return problem;
    options.serialFormat = *format;
    return {};
}

QString readSerialStartOption(const QStringList &values, CliOptions &options)
{
    // The result is stored before the check, so a refused value leaves serialStart empty rather
    // than at an earlier value.
    options.serialStart = wholeNumber(values.constLast());
    if (!options.serialStart)
        return QStringLiteral("--serial-start %1: say a whole number from 0").arg(values.constLast());
    return {};
}

QString readStationCountOption(const QStringList &values, CliOptions &options)
{
    const QString &value = values.constLast();
    const std::optional<qint64> count = wholeNumber(value);
    // The upper bound also keeps int(*count) within range.
    if (!count || *count < 1 || *count > 1000000)
        return QStringLiteral("--station-count %1: say a number of boards per port, 1 to 1000000").arg(value);
    options.stationCount = int(*count);
    return {};
}

QString readStationGapOption(const QStringList &values, CliOptions &options)
{
    const QString &value = values.constLast();
    bool ok = false;
    const double seconds = value.toDouble(&ok);
    // isfinite is what keeps out NaN: it fails both comparisons, so without this test it would
    // pass the range check.
    if (!ok || !std::isfinite(seconds) || seconds < 0.05 || seconds > 3600)
        return QStringLiteral("--station-gap %1: say a number of seconds, 0.05 to 3600").arg(value);
    options.stationGapSeconds = seconds;
    return {};
}

QString readSinceOption(const QStringList &values, CliOptions &options)
{
    const QString &value = values.constLast();
    // A full date and time is tried first; only when that fails is the value read as a bare date,
    // so "2026-12-08" becomes midnight local time of that day.
    QDateTime since = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!since.isValid()) {
        const QDate day = QDate::fromString(value, Qt::ISODate);
        if (day.isValid())
            since = day.startOfDay();
    }
    if (!since.isValid())
        return QStringLiteral("--since %1: say a date (2026-12-08) or a date and time (2026-12-08T14:30, "
                              "2026-12-08T14:30:00Z)")
            .arg(value);
    options.historySince = since;
    return {};
}

QString readFirmwareOption(const QStringList &values, CliOptions &options)
{
    const QString &value = values.constLast();
    // Up to 64 digits, the length of a SHA-256 in hex; either case passes, and the prefix is
    // stored lower-case so "AB12" and "ab12" make the same filter.
    const bool hex = !value.isEmpty() && value.size() <= 64 && std::all_of(value.begin(), value.end(), [](QChar c) {
        return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
    });
    if (!hex)
        return QStringLiteral("--firmware %1: say the start of a file's SHA-256 (1 to 64 hex digits)").arg(value);
    options.historyFirmware = value.toLower();
    return {};
}

QString readSerialFilterOption(const QStringList &values, CliOptions &options)
{
    // As with --serial-start, a refused value leaves historySerial empty.
    options.historySerial = wholeNumber(values.constLast());
    if (!options.historySerial)
        return QStringLiteral("--serial %1: say a serial number (a whole number from 0)").arg(values.constLast());
    return {};
}

QString checkProductionOptions(const CliOptions &options)
{
    // given() tells whether any of the listed long names appears in givenOptions, so it goes by
    // what was typed, not by the values the options hold.
    const auto given = [&options](std::initializer_list<const char *> names) {
        return std::any_of(options.givenOptions.cbegin(), options.givenOptions.cend(),
                           [names](const CliOptions::Given &option) {
                               return std::any_of(names.begin(), names.end(), [&option](const char *name) {
                                   return option.name == QLatin1String(name);
                               });
                           });
    };
    // The checks run in this order and only the first that fails is reported; --station with
    // --history and no --on-error reports the --history clash, not the missing answer.
    if (!options.serialAt && given({"serial-format", "serial-start"}))
        return QStringLiteral("--serial-format and --serial-start need --serial-at MEMORY:ADDRESS");
    if (!options.history && given({"since", "firmware", "serial"}))
        return QStringLiteral("--since, --firmware and --serial pick boards for --history");
    if (!options.station && given({"station-count", "station-gap"}))
        return QStringLiteral("--station-count and --station-gap belong to --station");
    if (options.station && options.history)
        return QStringLiteral("--station flashes boards and --history shows them: one at a time");
    if (options.station && !options.onErrorGiven)
        return QStringLiteral("--station: say how questions are answered with --on-error continue|stop");
    if (options.station && options.ports.isEmpty())
        return QStringLiteral("--station: name each board's port with --port (once per board of the fixture)");
    // A gap needs DownloadMode::Wait; a gap without --station has already been refused above.
    if (options.stationGapSeconds && options.downloadMode != DownloadMode::Wait)
        return QStringLiteral("--station-gap is for a fixture whose adapter stays plugged in: add --wait, so that "
                              "each board is flashed when its bootloader announces itself");
    if (options.station && options.monitor)
        return QStringLiteral("--station and --monitor: the monitor watches one board; leave out --monitor");
    // The history sends nothing, so a serial placement or either file given with it is an error.
    if (options.history && (options.serialAt || options.flashFile || options.eepromFile))
        return QStringLiteral("--history shows the boards flashed and sends nothing: leave out the files and "
                              "--serial-at");
    return {};
}
