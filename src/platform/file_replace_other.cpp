#include <QtGlobal>

#ifndef Q_OS_UNIX

#include "platform/file_replace.h"

#include "platform/failure.h"

#include <QSaveFile>

// QSaveFile writes beside the old file and renames over it; its commit does
// not look at the flush of its own buffer, so the content is flushed here
// first and every byte accounted for.
void replaceFileContent(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Failure(file.errorString());
    if (file.write(content) != content.size() || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Failure(reason);
    }
    if (!file.commit())
        throw Failure(file.errorString());
}

#endif
