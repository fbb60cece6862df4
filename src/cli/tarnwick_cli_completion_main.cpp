// Writes the bash completion of tarnwick-cli, made from its option table, to
// the file named: run at build time, so that the completion installed offers
// exactly the options of the program built beside it.

#include "cli/options/bash_completion.h"

#include <QFile>
#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FILE\n", argv[0]);
        return 64;
    }
    QFile file(QFile::decodeName(argv[1]));
    const QByteArray script = bashCompletionScript().toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(script) != script.size() || !file.flush()) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[1], qPrintable(file.errorString()));
        return 1;
    }
    return 0;
}
