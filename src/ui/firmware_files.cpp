/*
 * Prepares the files of a window run before the port opens. Each wanted file is handled in turn,
 * EEPROM before flash, and any converted Intel HEX text is kept in filesRead. filesRead is emptied
 * first, so text from an earlier run is never sent again.
 */
#include "ui/firmware_files.h"

#include "download/files_read.h"
#include "download/run_settings.h"
#include "hex/firmware_conversion.h"
#include "platform/failure.h"
#include "platform/line_file.h"
#include "platform/prompt.h"

bool convertFilesToSend(RunSettings &settings, FilesRead &filesRead, Prompt &prompt, const QString &title)
{
    filesRead.clear();
    for (const MemoryKind memory : {MemoryKind::Eeprom, MemoryKind::Flash}) {
        if (!settings.fileWanted(memory))
            continue;
        const QString path = settings.filePath(memory);
        QByteArray content;
        try {
            LineFile file;
            file.open(path);
            content = file.content();
        } catch (const Failure &) {
            // An unreadable file is skipped here; the run's own reading reports the failure.
            continue;
        }
        const ImageMemory image = memory == MemoryKind::Flash ? ImageMemory::Flash : ImageMemory::Eeprom;
        const FirmwareText text = convertToIntelHex(content, {.memory = image, .recordBytes = 16, .binaryAddress = {}});
        // A converted text is kept, and a file that is already Intel HEX needs nothing. Anything
        // else is asked about, and a No stops the whole run, even after an earlier file was kept.
        if (text.converted) {
            filesRead.keep(memory, path, *text.converted);
        } else if (text.format != FileFormat::IntelHex
                   && !prompt.ask(title, QStringLiteral("%1 is not an Intel HEX, ELF or S-record file (%2). Send it anyway?")
                                             .arg(path, text.problem))) {
            return false;
        }
    }
    return true;
}
