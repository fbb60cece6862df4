/*
 * Checks Intel HEX text line by line. Reader counts lines and records, keeps only its first
 * problem and remembers the end record's line. readText feeds Reader every line from splitLines
 * and then calls finish. splitLines and joinLinesLike let tools take a text apart and put it back
 * with its own line ends.
 */
#include "hex/intel_hex_reader.h"

namespace IntelHex {

void Reader::fail(Problem problem)
{
    if (!m_problem)
        m_problem = std::move(problem);
}

bool Reader::takeLine(QByteArrayView line)
{
    ++m_lines;
    // Empty lines count as lines but not as records, and are never faulted.
    if (line.isEmpty())
        return !m_problem;
    ++m_records;
    if (m_problem)
        return false;
    // Whatever follows the end record would be sent after the target took
    // the file as complete.
    if (m_endRecordLine != 0) {
        fail({Fault::RecordAfterEnd, m_lines,
              QStringLiteral("a record after the end-of-file record of line %1").arg(m_endRecordLine)});
        return false;
    }
    Problem problem;
    const std::optional<Record> record = readRecord(line, &problem);
    if (!record) {
        // readRecord leaves the line at 0; the line being read is filled in here.
        problem.line = m_lines;
        fail(std::move(problem));
        return false;
    }
    if (record->type == RecordType::EndOfFile)
        m_endRecordLine = m_lines;
    return true;
}

bool Reader::finish()
{
    if (m_records == 0)
        fail({Fault::NoRecords, 0, QStringLiteral("the file is empty: it holds no Intel HEX records")});
    else if (m_endRecordLine == 0)
        fail({Fault::NoEndRecord, 0, QStringLiteral("no end-of-file record (:00000001FF); the file may be cut short")});
    return !m_problem;
}

QByteArray joinLinesLike(const QByteArrayList &lines, QByteArrayView text)
{
    QByteArray lineEnd("\r\n");
    // The first line end decides: "a\nb\r\n" is joined with LF.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == '\n') {
            lineEnd = "\n";
            break;
        }
        if (text.at(i) == '\r') {
            lineEnd = i + 1 < text.size() && text.at(i + 1) == '\n' ? "\r\n" : "\r";
            break;
        }
    }
    QByteArray result = lines.join(lineEnd);
    if (!text.isEmpty() && (text.back() == '\n' || text.back() == '\r'))
        result += lineEnd;
    return result;
}

QList<QByteArrayView> splitLines(QByteArrayView text)
{
    QList<QByteArrayView> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char c = text.at(i);
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.append(text.sliced(start, i - start));
        ++i;
        // CR LF is one line end, so "a\r\n\nb" gives "a", "", "b"; a text ending in a line end
        // gives no empty last line.
        if (c == '\r' && i < text.size() && text.at(i) == '\n')
            ++i;
        start = i;
    }
    if (start < text.size())
        lines.append(text.sliced(start));
    return lines;
}

TextReading readText(QByteArrayView text)
{
    Reader reader;
    for (QByteArrayView line : splitLines(text))
        reader.takeLine(line);
    reader.finish();
    return {reader.lines(), reader.records(), reader.problem()};
}

} // namespace IntelHex
