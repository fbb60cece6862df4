/*
 * Writes a timestamped, escaped transcript of serial traffic to a file. open must succeed first,
 * since record and note write nothing while the file is closed.
 */
#include "cli/line_trace.h"

bool LineTrace::open(const QString &path, QString *error)
{
    m_file.setFileName(path);
    // Unbuffered, so each line reaches the file as soon as it is written; Truncate starts every
    // trace empty.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *error = QStringLiteral("cannot write the trace %1: %2").arg(path, m_file.errorString());
        return false;
    }
    // The clock starts when the file opens, so every stamp counts from that moment.
    m_since.start();
    return true;
}

QByteArray LineTrace::escaped(const QByteArray &bytes)
{
    QByteArray text;
    for (const char c : bytes) {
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

void LineTrace::record(bool sent, const QByteArray &bytes)
{
    if (!m_file.isOpen())
        return;
    // Seconds with six decimals, right-aligned in 12 columns, so that 0.052310 is written as four
    // blanks and then 0.052310.
    const QByteArray stamp = QByteArray::number(double(m_since.nsecsElapsed()) / 1e9, 'f', 6).rightJustified(12);
    m_file.write(stamp + (sent ? " > " : " < ") + escaped(bytes) + '\n');
}

void LineTrace::note(const QString &text)
{
    if (!m_file.isOpen())
        return;
    const QByteArray stamp = QByteArray::number(double(m_since.nsecsElapsed()) / 1e9, 'f', 6).rightJustified(12);
    // A note is written as UTF-8 without escaping; the " # " marker sets it apart from the traffic
    // lines.
    m_file.write(stamp + " # " + text.toUtf8() + '\n');
}
