/*
 * Finds output files given on the command line that would write over an input file, or two
 * different outputs that name one file, and words the first such clash as a one-line error. Inputs
 * are the --flash, --eeprom and --settings files, plus the files a loaded settings file marks to
 * be sent. Outputs are --log, --trace (one numbered name per port when there are several) and
 * --write-settings. sameFile compares by device and inode when both names exist, and by cleaned
 * absolute path when neither does.
 */
#include "cli/options/output_clash.h"

#include "cli/options/cli_options.h"
#include "platform/file_name.h"

#include <QDir>
#include <QList>
#include <sys/stat.h>

namespace {

struct NamedFile
{
    QString role; // "--flash", "the --settings file's flash file", ...
    QString name;
};

// Same device and inode after links are followed; two names that exist
// neither are the same file when they are the same path.
bool sameFile(const QString &a, const QString &b)
{
    struct stat infoA = {};
    struct stat infoB = {};
    // stat follows symbolic links, so a link and its target compare equal; a name that stat cannot
    // reach counts as absent.
    const bool existsA = ::stat(fileNameBytes(a).constData(), &infoA) == 0;
    const bool existsB = ::stat(fileNameBytes(b).constData(), &infoB) == 0;
    if (existsA && existsB)
        return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
    // One name that exists and one that does not can never be the same file.
    if (existsA || existsB)
        return false;
    // When neither exists, both names are made absolute and cleaned of ".", ".." and doubled
    // separators, so "out.log" and "./logs/../out.log" match.
    return QDir::cleanPath(absoluteName(a)) == QDir::cleanPath(absoluteName(b));
}

QList<NamedFile> inputsOf(const CliOptions &options, const std::optional<Settings> &settings)
{
    QList<NamedFile> inputs;
    if (options.flashFile)
        inputs.append({QStringLiteral("--flash"), *options.flashFile});
    if (options.eepromFile)
        inputs.append({QStringLiteral("--eeprom"), *options.eepromFile});
    if (!options.settingsFile.isEmpty())
        inputs.append({QStringLiteral("--settings"), options.settingsFile});
    // Every file the settings would send joins the inputs under one shared role text.
    if (settings) {
        for (const FileToSend &file : filesToSend(*settings))
            inputs.append({QStringLiteral("a file the --settings file names"), file.path});
    }
    return inputs;
}

QList<NamedFile> outputsOf(const CliOptions &options)
{
    QList<NamedFile> outputs;
    if (!options.logFile.isEmpty())
        outputs.append({QStringLiteral("--log"), options.logFile});
    // With two ports, --trace t yields the outputs t.1 and t.2, and t itself is not checked.
    if (!options.traceFile.isEmpty() && options.ports.size() > 1) {
        // One trace per board: FILE.1, FILE.2, ...
        for (qsizetype board = 1; board <= options.ports.size(); ++board)
            outputs.append({QStringLiteral("--trace"), options.traceFile + u'.' + QString::number(board)});
    } else if (!options.traceFile.isEmpty()) {
        outputs.append({QStringLiteral("--trace"), options.traceFile});
    }
    if (!options.writeSettingsFile.isEmpty())
        outputs.append({QStringLiteral("--write-settings"), options.writeSettingsFile});
    return outputs;
}

} // namespace

QList<FileToSend> filesToSend(const Settings &settings)
{
    QList<FileToSend> files;
    // A file is listed only when its check value is nonzero and namesAFile accepts its name; the
    // EEPROM file comes before the flash file.
    if (settings.eepromCheck != 0 && namesAFile(settings.eepromFile))
        files.append({MemoryKind::Eeprom, settings.eepromFile});
    if (settings.flashCheck != 0 && namesAFile(settings.applicationFile))
        files.append({MemoryKind::Flash, settings.applicationFile});
    return files;
}

QString outputClash(const CliOptions &options, const std::optional<Settings> &settings)
{
    const QList<NamedFile> outputs = outputsOf(options);
    for (const NamedFile &output : outputs) {
        for (const NamedFile &input : inputsOf(options, settings)) {
            // Writing the settings back to the file they came from is an
            // update in place: the file is read whole before it is replaced.
            if (output.role == QLatin1String("--write-settings") && input.role == QLatin1String("--settings"))
                continue;
            if (sameFile(output.name, input.name))
                return QStringLiteral("%1 %2 is the file of %3 (%4); an output never writes over an input, "
                                      "so nothing was written")
                    .arg(output.role, output.name, input.role, input.name);
        }
    }
    for (qsizetype i = 0; i < outputs.size(); ++i) {
        for (qsizetype j = i + 1; j < outputs.size(); ++j) {
            // Pairs that share a role are skipped, so the numbered trace files are not compared
            // with each other.
            if (outputs.at(i).role != outputs.at(j).role && sameFile(outputs.at(i).name, outputs.at(j).name))
                return QStringLiteral("%1 %2 and %3 %4 are the same file; give each its own")
                    .arg(outputs.at(i).role, outputs.at(i).name, outputs.at(j).role, outputs.at(j).name);
        }
    }
    // An empty text means no clash was found.
    return {};
}
