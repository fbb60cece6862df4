#include "cli_test_files.h"

#include "hex_file_builder.h"

#include <QTemporaryDir>

QString cliProgram()
{
    return qEnvironmentVariable("TARNWICK_BUILD_DIR") + QStringLiteral("/tarnwick-cli");
}

QByteArray patternBytes(int size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + seed * 17 + i / 7) & 0xFF);
    return bytes;
}

QString writeHexFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir.filePath(name);
    QString error;
    if (!HexFileBuilder().addData(0, data).writeFile(path, &error))
        qFatal("%s", qPrintable(error));
    return path;
}
