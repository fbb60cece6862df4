#pragma once

#include <QString>
#include <functional>

// The command-line front end's two output streams. Results go to standard
// output; status texts, the progress bar, questions and failures go to
// standard error. On a terminal the progress bar is one line redrawn in place;
// anything else written meanwhile first moves below it, so that lines never
// mix. Every text given is one line: the control characters in it (those of
// a file or port name) are shown escaped (terminal_text.h), so a text of
// several lines is given line by line.
class ConsoleOutput
{
public:
    explicit ConsoleOutput(bool quiet);

    bool quiet() const { return m_quiet; }
    // Standard error is a terminal: the progress bar is redrawn in place.
    bool errorIsTerminal() const { return m_errorIsTerminal; }
    // The width of standard error's terminal, asked afresh each time.
    int errorColumns() const;
    // Standard output is a terminal, and how wide it is.
    bool outputIsTerminal() const;
    int outputColumns() const;
    // Standard input and standard error are a terminal: questions can be asked.
    bool canAsk() const;

    // A line on standard output: the final message of a run.
    void result(const QString &text);
    // Standard output carries something else (a JSON record): the final
    // message goes to standard error instead, as a status text.
    void setResultsAside(bool aside) { m_resultsAside = aside; }
    // Bytes on standard output as they stand: the JSON record.
    void raw(const QByteArray &bytes);
    // Bytes on standard error as they stand: lines redrawn in place with
    // terminal escapes.
    void rawError(const QByteArray &bytes);
    // A line on standard error that --quiet silences: status texts.
    void note(const QString &text);
    // A line on standard error, always: failures and the answers to questions.
    void error(const QString &text);
    // Every line given to error() is also handed here: the download of one
    // board of a station reports them to the station.
    void setErrorCopy(std::function<void(const QString &)> copy) { m_errorCopy = std::move(copy); }
    // Text on standard error without a line end: a question awaiting its answer.
    void ask(const QString &text);

    // The progress bar. On a terminal it replaces the bar drawn before; the
    // final drawing ends the line. Elsewhere every drawing is a line of its own.
    void progress(const QString &text, bool final);
    // Leaves the bar as it stands and goes on below it.
    void endProgress();

private:
    void write(int fd, const QByteArray &bytes);

    bool m_quiet;
    bool m_errorIsTerminal;
    bool m_barShown = false;
    bool m_resultsAside = false;
    std::function<void(const QString &)> m_errorCopy;
};
