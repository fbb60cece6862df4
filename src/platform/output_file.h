#pragma once

#include <QByteArray>
#include <QString>

// A file the program writes its own lines to: a log that runs append their
// records to, a transcript. Each piece is written whole or not at all: when
// the disk fills up (or a quota ends) halfway, the file is cut back to where
// the piece began, so that it never ends in half a line that the next piece
// would be glued to. Failures carry the system's reason ("No space left on
// device").
class OutputFile
{
public:
    enum class Mode {
        Append,  // keep what the file holds; every piece goes at its end
        Replace, // start the file empty
    };

    OutputFile() = default;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    ~OutputFile();

    // Creates the file when it does not exist. The name may hold bytes that
    // are not UTF-8 (see file_name.h).
    bool open(const QString &name, Mode mode, QString *reason);
    bool isOpen() const { return m_fd >= 0; }
    QString name() const { return m_name; }
    void close();

    // Writes bytes at the end of the file, all of them or none.
    bool writeWhole(const QByteArray &bytes, QString *reason);

private:
    int m_fd = -1;
    QString m_name;
    Mode m_mode = Mode::Append;
};
