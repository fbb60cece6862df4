#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A text file read as lines: firmware files and settings files alike. A line
// ends at a carriage return, a carriage return and line feed, or a line feed
// alone (files made on Linux); the terminator is never part of the line. The
// bytes of a line are kept exactly as they stand in the file. The file is read
// in chunks as lines are asked for, so only the start of a large file is read
// when only its first lines are wanted.
//
// Every byte is read from the disk once and kept: after rewind() the lines
// come from that copy, and once the end has been seen nothing more is read.
// A download counts a file's lines, then sends them; a file rewritten in
// place meanwhile (a build finishing, an editor saving) or grown past its end
// must not send a mix of two files.
//
// Every failing operation throws Failure whose reason names the file.
class LineFile
{
public:
    // No record of any firmware format and no settings line comes near this;
    // a longer "line" means the file is not a text file (a binary image).
    static constexpr qsizetype MaxLineLength = 64 * 1024;
    static constexpr qint64 ChunkSize = 16 * 1024;
    // What is kept of one file at the most; a firmware file is a few MiB.
    static constexpr qsizetype MaxKeptBytes = 64 * 1024 * 1024;

    LineFile() = default;
    LineFile(const LineFile &) = delete;
    LineFile &operator=(const LineFile &) = delete;

    // Opens a regular file for reading. A missing file, a folder, a device or
    // a pipe (either could block the program) and a file that cannot be read
    // fail.
    void open(const QString &path);
    // Serves the lines of a copy read before, as the file named path: a file
    // is read once, though a front end checks it before the run sends it.
    void openCopy(const QString &path, const QByteArray &content);
    bool isOpen() const { return m_file.isOpen() || m_copy; }
    // The file as it was named when opened.
    QString path() const { return m_path; }
    // Closing a file that is not open does nothing.
    void close();

    bool atEnd();
    QByteArray readLine();
    // Back to the first line, as it was read.
    void rewind();
    // How many lines have been read since the file was opened or rewound.
    int lineNumber() const { return m_lineNumber; }
    // Every byte of the file, read to its end (at most MaxKeptBytes); the
    // next line is the one that came next before.
    QByteArray content();

private:
    bool fill();
    [[noreturn]] void fail(const QString &what) const;

    QFile m_file;
    QString m_path;
    QByteArray m_buffer;     // every byte read so far
    qsizetype m_position = 0;
    bool m_endSeen = false;  // the file's end was read: nothing more comes
    bool m_copy = false;     // the lines come from a copy given to openCopy
    int m_lineNumber = 0;
};
