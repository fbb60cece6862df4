#pragma once

#include "hex/intel_hex_record.h"

#include <QByteArrayView>
#include <QByteArrayList>
#include <QList>
#include <optional>

namespace IntelHex {

// Reads an Intel HEX file line by line, as a download sends it: every
// non-empty line one sound record, an end-of-file record with no record
// after it, and at least one record. Empty lines are counted and passed
// over. The first thing wrong is kept with its line; the lines after it are
// still counted, for a download sends them all the same.
//
//     IntelHex::Reader reader;
//     for (const QByteArray &line : lines)
//         if (!reader.takeLine(line))
//             break;
//     reader.finish();
//     if (reader.problem()) ... reader.problem()->text()
class Reader
{
public:
    // Takes the next line, without its line end. False when the file is bad,
    // by this line or an earlier one.
    bool takeLine(QByteArrayView line);
    // Says that no line follows: a file without records or without an end
    // record is bad. False when the file is bad.
    bool finish();

    // Every line so far, empty ones included.
    int lines() const { return m_lines; }
    // The non-empty lines so far: the records a download sends, sound or not.
    int records() const { return m_records; }
    // The line of the end-of-file record; 0 until there is one.
    int endRecordLine() const { return m_endRecordLine; }
    const std::optional<Problem> &problem() const { return m_problem; }

private:
    void fail(Problem problem);

    int m_lines = 0;
    int m_records = 0;
    int m_endRecordLine = 0;
    std::optional<Problem> m_problem;
};

// The lines of a text: a line ends at a carriage return, a carriage return
// and line feed, or a line feed alone; the end of the text ends a last line
// that has no line end. No line holds its line end.
QList<QByteArrayView> splitLines(QByteArrayView text);

// Lines joined as the text they were made from ends its lines: with its first
// line end (CR LF when it has none), and one after the last line when the
// text ends with one. A tool that rewrites a file's records keeps its form.
QByteArray joinLinesLike(const QByteArrayList &lines, QByteArrayView text);

// A whole text through the reader.
struct TextReading
{
    int lines = 0;
    int records = 0;
    std::optional<Problem> problem;
};
TextReading readText(QByteArrayView text);

} // namespace IntelHex
