#pragma once

#include "station/board_events.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// One board's download in a process of its own (board_supervisor.h). What
// it is to do comes on its standard input, which is closed once all of it
// has been written; its standard error comes line by line, its state and
// progress as events on a pipe of its own (board_events.h), and its record,
// the --json object, from its standard output at the end.
class BoardProcess
{
public:
    struct Listener
    {
        std::function<void()> started; // its program runs
        std::function<void(const QString &line)> errorLine; // a line of its standard error
        std::function<void(const BoardEvent &event)> event;
        std::function<void()> ended; // finished, or could not be started
    };

    // input: the bytes its standard input gives, then the end of the input.
    BoardProcess(const QString &program, const QStringList &arguments, const QByteArray &input, Listener listener);
    ~BoardProcess();
    BoardProcess(const BoardProcess &) = delete;
    BoardProcess &operator=(const BoardProcess &) = delete;

    void start();
    // A signal to the process while it runs; nothing once it has ended.
    void signal(int number);

    bool hasEnded() const { return m_ended; }
    bool endedNormally() const { return m_endedNormally; }
    int exitCode() const { return m_exitCode; }
    qint64 processId() const { return m_process.processId(); }
    // Why it could not be started, or its last line on standard error.
    QString lastErrorLine() const { return m_lastErrorLine; }
    // How it ended, in words: "killed by signal 9 (Killed)", "exit status 3".
    QString endText() const;
    double seconds() const { return m_seconds; }
    // The last line of its standard output as a JSON object: its record
    // (empty when it left none).
    QJsonObject record() const;

private:
    void readErrors();
    void readEvents();
    void end();

    Listener m_listener;
    QByteArray m_input;
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_errPartial;
    QByteArray m_eventPartial;
    QString m_lastErrorLine;
    int m_reportRead = -1;
    int m_reportWrite = -1;
    std::unique_ptr<QSocketNotifier> m_reportWatch;
    QElapsedTimer m_since;
    double m_seconds = 0;
    int m_exitCode = 0;
    bool m_ended = false;
    bool m_endedNormally = false;
    bool m_failedToStart = false;
};
