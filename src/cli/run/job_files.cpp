#include "cli/run/job_files.h"

#include "cli/options/output_clash.h"
#include "cli/run/hex_check.h"

JobFilesRead readJobFiles(FlashJob &job)
{
    JobFilesRead read;
    job.files.clear();
    const FilePlan &plan = job.filePlan;
    for (const FileToSend &file : filesToSend(job.settings)) {
        HexCheckResult check = prepareFileToSend(file.path, sendPreparationFor(plan, file.memory));
        if (!check.readable && !plan.check && !plan.recordBytes)
            continue;
        if (!check.ok()) {
            read.problem = check.problem;
            read.hint = check.hint;
            // With --record-bytes a line that is no record stops an unchecked
            // file too, and so does a file that cannot be converted.
            read.uncheckedWouldSend = plan.check && check.readable && !check.converted
                && (check.recordsSound || !plan.recordBytes);
            return read;
        }
        if (!check.note.isEmpty())
            read.notes << file.path + QStringLiteral(": ") + check.note;
        job.files.append({file.memory, file.path, std::move(check.content), check.sha256});
    }
    return read;
}
