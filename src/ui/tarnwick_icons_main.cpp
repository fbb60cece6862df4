// Writes the program's desktop icons into a folder laid out as the hicolor
// icon theme: scalable/apps/tarnwick.svg and NxN/apps/tarnwick.png. The build
// runs it; the install rules and the package take the folder as it is.

#include "ui/desktop_icon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tarnwick-icons FOLDER\n");
        return 64;
    }
    const QDir theme(QString::fromLocal8Bit(argv[1]));
    bool written = writeFile(theme.filePath(QStringLiteral("scalable/apps/tarnwick.svg")), desktopIconSvg());
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = theme.filePath(QStringLiteral("%1x%1/apps").arg(size));
        written = written && QDir().mkpath(folder)
            && drawDesktopIcon(size).save(folder + QStringLiteral("/tarnwick.png"), "PNG");
    }
    if (!written) {
        std::fprintf(stderr, "tarnwick-icons: cannot write the icons into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
