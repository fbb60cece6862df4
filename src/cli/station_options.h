#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

class QCommandLineParser;
struct CliOptions;

// The options a production station, a CI job or a makefile uses: a record of
// each run, a trace of the line, a bound on the time, the quick end and the
// check of the files.
struct StationOptions
{
    QCommandLineOption json{QStringLiteral("json")};
    QCommandLineOption log{QStringLiteral("log"), QString(), QStringLiteral("FILE")};
    QCommandLineOption trace{QStringLiteral("trace"), QString(), QStringLiteral("FILE")};
    QCommandLineOption timeout{QStringLiteral("timeout"), QString(), QStringLiteral("SECONDS")};
    QCommandLineOption quickEnd{QStringLiteral("quick-end")};
    QCommandLineOption noCheck{QStringLiteral("no-check")};

    QList<QCommandLineOption> all() const { return {json, log, trace, timeout, quickEnd, noCheck}; }
};

StationOptions addStationOptions(QCommandLineParser &parser);
// Takes the values into options; a usage error as one line, or empty.
QString readStationOptions(const QCommandLineParser &parser, const StationOptions &station, CliOptions &options);
// The help's section for these options and several ports.
QString stationHelp();
