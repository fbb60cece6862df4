/*
 * Writes a timestamped transcript to a file; open() also starts the clock that stamp() reads.
 * record() and note() each build one line and put() writes it, closing the file on the first
 * failed write so that every later line is dropped.
 */
#include "cli/output/line_trace.h"

bool LineTrace::open(const QString &path, QString *error)
{
    QString reason;
    if (!m_file.open(path, OutputFile::Mode::Replace, &reason)) {
        *error = QStringLiteral("cannot write the trace %1: %2").arg(path, reason);
        return false;
    }
    m_since.start();
    return true;
}

QByteArray LineTrace::escaped(const QByteArray &bytes)
{
    QByteArray text;
    for (const char c : bytes) {
        // Bytes from 0x80 up fail the printable test whether char is signed or not and become
        // \xNN; the quint8 cast prints 0xFF as ff, and rightJustified pads 0x07 to 07.
        if (c == '\\')
            text += "\\\\";
        else if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (c >= ' ' && c < 127)
            text += c;
        else
            text += "\\x" + QByteArray::number(quint8(c), 16).rightJustified(2, '0');
    }
    return text;
}

QByteArray LineTrace::stamp() const
{
    // Seconds with six decimals, padded on the left to twelve characters: 52310000 ns gives "
    // 0.052310".
    return QByteArray::number(double(m_since.nsecsElapsed()) / 1e9, 'f', 6).rightJustified(12);
}

void LineTrace::put(const QByteArray &line)
{
    if (!m_file.isOpen())
        return;
    QString reason;
    if (m_file.writeWhole(line, &reason))
        return;
    // A trace with a gap would mislead whoever reads it; it ends here.
    m_failure = QStringLiteral("cannot write the trace %1: %2; it ends %3 s into the run")
                    .arg(m_file.name(), reason, QString::fromLatin1(stamp().trimmed()));
    // After this, put returns at its first test, so m_failure keeps the first failure.
    m_file.close();
}

void LineTrace::record(bool sent, const QByteArray &bytes)
{
    put(stamp() + (sent ? " > " : " < ") + escaped(bytes) + '\n');
}

void LineTrace::note(const QString &text)
{
    put(stamp() + " # " + text.toUtf8() + '\n');
}
