/*
 * Launches one host download as a child process, and turns what strace or perf recorded about it
 * into system-call figures per line. runHostProcess builds the command line, either this benchmark
 * run again with --host or the built-in command-line program, optionally wraps it in strace or
 * perf stat, pins it to the host's core and waits for it. perfSyscallCounts reads perf stat's CSV
 * file into counts by call name. countLineLoopSyscalls reads an strace trace, uses callLabel to
 * sort each call into a kind, and groups the calls into per-line sequences that run from one
 * record write to the next. The file names in a HostLaunch link a run to the parsing done after
 * it.
 */
#include "host_process.h"

#include "bench_target.h"
#include "cpu_pinning.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

// 180,000 ms is three minutes; a host still running then is killed and reported as timed out.
constexpr int HostTimeoutMs = 180000;

QString straceProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("strace"));
}

// What one traced call counts as: its name, and for the calls the lead
// engineer trims, the detail that tells the kinds apart.
QString callLabel(const QString &name, const QString &arguments, const QString &portFd)
{
    // The first argument as strace writes it: "write(5, ..." gives "5". It is compared with the
    // port's descriptor that countLineLoopSyscalls took from the first record write.
    const QString fd = arguments.section(QLatin1Char(','), 0, 0).trimmed();
    if (name == QLatin1String("poll")) {
        // Captures the timeout that follows the fd array and the count: "poll([{fd=5,
        // events=POLLIN}], 1, 0)" captures "0". Any other value, -1 included, or no match at all
        // (such as an unfinished call with no closing bracket), counts as a poll that waits.
        static const QRegularExpression timeout(QStringLiteral("\\], \\d+, (-?\\d+)\\)"));
        const QRegularExpressionMatch match = timeout.match(arguments);
        return match.hasMatch() && match.captured(1) == QLatin1String("0") ? QStringLiteral("poll, timeout 0")
                                                                             : QStringLiteral("poll, waits");
    }
    // Only an explicit zero timespec counts as not waiting; a NULL timeout or any other time
    // counts as a wait.
    if (name == QLatin1String("ppoll"))
        return arguments.contains(QLatin1String("{tv_sec=0, tv_nsec=0}")) ? QStringLiteral("ppoll, timeout 0")
                                                                             : QStringLiteral("ppoll, waits");
    if (name == QLatin1String("read") || name == QLatin1String("write") || name == QLatin1String("writev"))
        return name + (fd == portFd ? QStringLiteral(" (port)") : QStringLiteral(" (other fd)"));
    // The second argument is the ioctl request, futex operation or fcntl command, so labels read
    // like "ioctl TCGETS" or "futex FUTEX_WAKE_PRIVATE".
    if (name == QLatin1String("ioctl") || name == QLatin1String("futex") || name == QLatin1String("fcntl"))
        return name + QLatin1Char(' ') + arguments.section(QLatin1Char(','), 1, 1).trimmed();
    return name;
}

QString perfProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("perf"));
}

// The tracepoint on entry to every system call; it gives the total that perfSyscallCounts stores
// as "all".
const QString SyscallEvent = QStringLiteral("raw_syscalls:sys_enter");
// The calls seen in engine hosts' line loops, counted one by one.
const QStringList CountedCalls = {QStringLiteral("ppoll"), QStringLiteral("poll"), QStringLiteral("read"),
                                  QStringLiteral("write"), QStringLiteral("futex"), QStringLiteral("ioctl")};

// Joins the total event and one tracepoint per counted call into perf's comma-separated -e list:
// "raw_syscalls:sys_enter,syscalls:sys_enter_ppoll,...".
QString perfEvents()
{
    QStringList events{SyscallEvent};
    for (const QString &call : CountedCalls)
        events << QStringLiteral("syscalls:sys_enter_") + call;
    return events.join(QLatin1Char(','));
}

} // namespace

bool straceAvailable()
{
    return !straceProgram().isEmpty();
}

bool perfAvailable()
{
    if (perfProgram().isEmpty())
        return false;
    QProcess perf;
    // Finding the perf binary is not enough, because the tracepoints may not be readable. A trial
    // count on "true" must exit normally with status 0 within 10 s.
    perf.start(perfProgram(), {QStringLiteral("stat"), QStringLiteral("-e"), SyscallEvent, QStringLiteral("true")});
    return perf.waitForFinished(10000) && perf.exitStatus() == QProcess::NormalExit && perf.exitCode() == 0;
}

QHash<QString, qint64> perfSyscallCounts(const QString &countFile)
{
    QHash<QString, qint64> counts;
    QFile file(countFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return counts;
    // CSV lines (-x ,): "count,unit,event,...".
    const QString callPrefix = QStringLiteral("syscalls:sys_enter_");
    // Lines with fewer than three fields, and those whose first field is not a number, are
    // skipped. A repeated event overwrites its earlier count.
    while (!file.atEnd()) {
        const QList<QByteArray> fields = file.readLine().split(',');
        if (fields.size() < 3)
            continue;
        bool ok = false;
        const qint64 count = fields.at(0).toLongLong(&ok);
        const QString event = QString::fromLatin1(fields.at(2).trimmed());
        if (!ok)
            continue;
        // The total goes under "all", and each per-call tracepoint under its suffix:
        // "syscalls:sys_enter_read" becomes "read".
        if (event == SyscallEvent)
            counts.insert(QStringLiteral("all"), count);
        else if (event.startsWith(callPrefix))
            counts.insert(event.mid(callPrefix.size()), count);
    }
    return counts;
}

bool runHostProcess(const HostLaunch &launch, BenchTarget &target, QString *error)
{
    QString program;
    QStringList arguments;
    // The command-line program is given a fixed 115200 baud and --quiet. Every other kind runs
    // this executable again, so that parseHostRun in the child picks up its arguments.
    if (launch.kind == HostKind::Cli) {
        program = QStringLiteral(TARNWICK_CLI_PATH);
        arguments = {QStringLiteral("--port"), launch.port, QStringLiteral("--baud"), QStringLiteral("115200"),
                     QStringLiteral("--flash"), launch.flash, QStringLiteral("--quiet")};
    } else {
        program = QCoreApplication::applicationFilePath();
        arguments = {QStringLiteral("--host"), hostName(launch.kind), QStringLiteral("--port"), launch.port,
                     QStringLiteral("--flash"), launch.flash};
    }
    // A trace file takes precedence over a count file. The tool's options come first and then the
    // host's whole command line, so the tool starts the host as its own child. strace's -f follows
    // every thread, -qq drops its attach and exit messages, and -s 16 keeps enough of each written
    // string for countLineLoopSyscalls to recognise record writes and the end record. perf's "-x
    // ," gives the CSV that perfSyscallCounts parses.
    if (!launch.traceFile.isEmpty()) {
        arguments = QStringList{QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-s"),
                                QStringLiteral("16"), QStringLiteral("-o"), launch.traceFile, program}
            + arguments;
        program = straceProgram();
    } else if (!launch.countFile.isEmpty()) {
        arguments = QStringList{QStringLiteral("stat"), QStringLiteral("-x"), QStringLiteral(","),
                                QStringLiteral("-e"), perfEvents(), QStringLiteral("-o"), launch.countFile, program}
            + arguments;
        program = perfProgram();
    }

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window host create its form without a display. The setting
    // reaches the host through strace or perf as well.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    // Merged channels make readAll below return both output streams for the error text. Standard
    // input comes from the null device, so the child never waits on input.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Pinned between fork and exec: every thread of the host (and strace with
    // it) starts on the host's core.
    process.setChildProcessModifier([] { CpuPinning::pinThisThread(CpuPinning::HostCore); });
    process.start(program, arguments);
    if (!process.waitForStarted()) {
        *error = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return false;
    }
    // Under strace or perf, the pid is the tool's and not the host's, so the target gets a pid to
    // read CPU time from only in an unwrapped run.
    if (launch.traceFile.isEmpty() && launch.countFile.isEmpty())
        target.setHostProcess(pid_t(process.processId()));
    const bool finished = process.waitForFinished(HostTimeoutMs);
    if (!finished)
        process.kill();
    // After a kill, this second wait reaps the child before the QProcess goes out of scope. When
    // the child has already finished, it returns at once.
    process.waitForFinished();
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    *error = QStringLiteral("host %1 %2 (exit %3): %4")
                 .arg(hostName(launch.kind), finished ? QStringLiteral("failed") : QStringLiteral("timed out"))
                 .arg(process.exitCode())
                 .arg(QString::fromLocal8Bit(process.readAll()).trimmed());
    return false;
}

// Returns default figures (counted false) when dataLines is not positive, when the file cannot be
// read, or when no record write appears. The per-line figures divide by the caller's dataLines and
// not by a count taken from the trace.
SyscallFigures countLineLoopSyscalls(const QString &traceFile, int dataLines)
{
    SyscallFigures figures;
    QFile file(traceFile);
    if (dataLines <= 0 || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return figures;
    // "1234  name(arguments) = result", or a call that another thread's call
    // interrupted: "1234  name(arguments <unfinished ...>", finished later in
    // a "<... name resumed>" line, which is not a call of its own.
    static const QRegularExpression call(QStringLiteral("^\\d+\\s+(\\w+)\\((.*)$"));
    QHash<QString, int> counts;
    QString portFd;
    int total = 0;
    bool inLoop = false;
    // Per sequence of calls of a line: how many lines took it, and the first
    // such line as written.
    QHash<QString, QPair<int, QStringList>> sequences;
    QStringList lineLabels, lineCalls;
    // Closes the current line. Its labels, joined as "write (port) > poll, waits > read (port)",
    // form the key. The raw calls are kept only for the first line that took that sequence. Before
    // the first record write there is nothing to close.
    const auto endLine = [&] {
        if (lineLabels.isEmpty())
            return;
        auto &entry = sequences[lineLabels.join(QStringLiteral(" > "))];
        if (entry.first++ == 0)
            entry.second = lineCalls;
        lineLabels.clear();
        lineCalls.clear();
    };
    while (!file.atEnd()) {
        const QString line = QString::fromLocal8Bit(file.readLine());
        // Lines that begin "<... name resumed>" fail the pattern, because '<' is not a word
        // character, so an interrupted call is counted once.
        const QRegularExpressionMatch match = call.match(line);
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        const QString arguments = match.captured(2);
        // A record write is a write or writev whose string begins with ':', the start of an Intel
        // HEX record. It ends the previous line, so each sequence runs from one record write up to
        // the next one and does not include it.
        const bool recordWrite = name.startsWith(QLatin1String("write")) && arguments.contains(QLatin1String("\":"));
        if (recordWrite)
            endLine();
        // ":00000001FF" is the Intel HEX end-of-file record. The scan stops before counting it,
        // after the last data line's sequence has been closed just above.
        if (recordWrite && arguments.contains(QLatin1String("\":00000001FF")))
            break;
        // Calls before the first record write, such as opening the port and the handshake, are
        // skipped. That write's descriptor is taken as the port's.
        if (recordWrite && !inLoop) {
            inLoop = true;
            portFd = arguments.section(QLatin1Char(','), 0, 0).trimmed();
        }
        if (!inLoop)
            continue;
        const QString label = callLabel(name, arguments, portFd);
        lineLabels << label;
        // The first 110 characters of each traced line, kept for the sample.
        lineCalls << line.trimmed().left(110);
        ++counts[label];
        ++total;
    }
    if (!inLoop)
        return figures;
    figures.counted = true;
    // For example, 5,000 counted calls over 1,000 data lines give 5.0.
    figures.perLine = double(total) / dataLines;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        figures.byCall.append({it.key(), double(it.value()) / dataLines});
    // Sorts by share, largest first, for both lists. Ties keep no fixed order, since hash
    // iteration order feeds an unstable sort.
    const auto mostFirst = [](const auto &a, const auto &b) { return a.second > b.second; };
    std::sort(figures.byCall.begin(), figures.byCall.end(), mostFirst);
    for (auto it = sequences.cbegin(); it != sequences.cend(); ++it)
        figures.commonLines.append({it.key(), double(it.value().first) / dataLines});
    std::sort(figures.commonLines.begin(), figures.commonLines.end(), mostFirst);
    // The sample comes from the commonest sequence and is taken before the list is cut down to
    // three.
    if (!figures.commonLines.isEmpty())
        figures.sampleLine = sequences.value(figures.commonLines.first().first).second;
    figures.commonLines = figures.commonLines.mid(0, 3);
    return figures;
}
