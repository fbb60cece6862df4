/*
 * Runs a private PostgreSQL cluster for tests through the installed command-line programs. The
 * first successful start creates a temporary folder and runs initdb; every start then runs pg_ctl.
 * stop and the destructor shut the server down, and pause and resume freeze and thaw its processes
 * by signal. The server listens only on a Unix socket inside that folder, and uri points clients
 * there. m_dir is made by start and used unguarded by uri, runSql and signalServer, so those need
 * a started cluster.
 */
#include "pg_cluster.h"

#include <QDir>
#include <QProcess>
#include <QUrl>

#include <csignal>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

const QString User = QStringLiteral("tarnwick");
constexpr int Port = 5432;

// Who runs the server: this process's user, or postgres when that is root.
const passwd *serverUser()
{
    // getpwnam gives null when no postgres user exists, and start reports that case as an error
    // under root.
    return ::geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
}

} // namespace

PgCluster::~PgCluster()
{
    stop();
}

QString PgCluster::programFolder()
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Folder names are compared as numbers, so 16 sorts after 9. The loop walks from the highest
    // down to the first folder that holds both initdb and pg_ctl.
    std::sort(found.begin(), found.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const QString bin = versions.filePath(*it + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

bool PgCluster::runAsServer(const QString &program, const QStringList &arguments, QString *output) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString path = programFolder() + u'/' + program;
    if (const passwd *user = serverUser())
        process.start(QStringLiteral("runuser"), QStringList{"-u", QString::fromLocal8Bit(user->pw_name), "--", path} + arguments);
    else
        process.start(path, arguments);
    // Waits up to two minutes. On timeout the process is killed and the call fails, but the output
    // gathered so far is still returned.
    const bool done = process.waitForFinished(120000);
    *output = QString::fromLocal8Bit(process.readAll());
    if (!done)
        process.kill();
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PgCluster::start(QString *error)
{
    if (programFolder().isEmpty()) {
        *error = QStringLiteral("PostgreSQL's server programs are not installed (Debian: postgresql)");
        return false;
    }
    // A start after stop reuses the folder and its data, and only runs pg_ctl again.
    if (!m_dir) {
        m_dir = std::make_unique<QTemporaryDir>();
        if (!m_dir->isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        if (const passwd *user = serverUser()) {
            // The server's user must reach and own its folder.
            if (::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) != 0
                || ::chown(QFile::encodeName(m_dir->path()).constData(), user->pw_uid, user->pw_gid) != 0) {
                *error = QStringLiteral("cannot give %1 to the postgres user").arg(m_dir->path());
                return false;
            }
        } else if (::geteuid() == 0) {
            *error = QStringLiteral("running as root, and there is no postgres user to run the server");
            return false;
        }
        QString output;
        // Trust authentication lets the tarnwick role connect without a password; --no-sync skips
        // flushing the new cluster to disk.
        if (!runAsServer(QStringLiteral("initdb"),
                         {"-D", m_dir->filePath("data"), "-U", User, "-A", "trust", "-E", "UTF8", "--locale=C",
                          "--no-sync"},
                         &output)) {
            *error = QStringLiteral("initdb failed: ") + output;
            return false;
        }
    }
    QString output;
    // An empty listen_addresses opens no TCP port, -k puts the socket in the folder, and -F turns
    // off fsync. The port only names the socket file.
    const QString options = QStringLiteral("-k %1 -c listen_addresses= -p %2 -F").arg(m_dir->path()).arg(Port);
    if (!runAsServer(QStringLiteral("pg_ctl"),
                     {"-D", m_dir->filePath("data"), "-o", options, "-l", m_dir->filePath("server.log"), "-w", "-t",
                      "60", "start"},
                     &output)) {
        *error = QStringLiteral("the server did not start: ") + output;
        return false;
    }
    m_running = true;
    // Should the test program die without stopping the server (a crash, an
    // abort), the server must not outlive it: a watcher stops it and
    // removes its folder once this process is gone.
    const passwd *user = serverUser();
    const QString stop = (user ? QStringLiteral("runuser -u %1 -- ").arg(QString::fromLocal8Bit(user->pw_name)) : QString())
        + QStringLiteral("'%1/pg_ctl' -D '%2' -m immediate -w stop").arg(programFolder(), m_dir->filePath("data"));
    // kill -0 only tests whether this process still exists. The watcher polls once a second, then
    // stops the server and removes the folder, with its output discarded.
    QProcess::startDetached(QStringLiteral("sh"),
                            {"-c", QStringLiteral("while kill -0 %1 2>/dev/null; do sleep 1; done; %2 >/dev/null 2>&1; "
                                                  "rm -rf '%3'")
                                       .arg(QString::number(::getpid()), stop, m_dir->path())});
    return true;
}

void PgCluster::stop()
{
    if (!m_running)
        return;
    // A frozen server would not act on the shutdown until continued, and -w would keep waiting on
    // it.
    resume();
    QString output;
    // The result is ignored: m_running is cleared either way.
    runAsServer(QStringLiteral("pg_ctl"), {"-D", m_dir->filePath("data"), "-m", "immediate", "-w", "stop"}, &output);
    m_running = false;
}

void PgCluster::pause()
{
    if (!m_running || m_paused)
        return;
    signalServer(SIGSTOP);
    m_paused = true;
}

void PgCluster::resume()
{
    if (!m_paused)
        return;
    signalServer(SIGCONT);
    m_paused = false;
}

void PgCluster::signalServer(int number) const
{
    QFile pidFile(m_dir->filePath(QStringLiteral("data/postmaster.pid")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return;
    // The first line of postmaster.pid holds the postmaster's process id. A missing or unreadable
    // file leaves the server unsignalled.
    const pid_t postmaster = pid_t(pidFile.readLine().trimmed().toInt());
    if (postmaster <= 0)
        return;
    // The postmaster first, so that it starts no process meanwhile.
    ::kill(postmaster, number);
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(proc.filePath(entry + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray text = stat.readAll();
        // Skips past the last ')' and its space, so fields[0] is the state and fields[1] the
        // parent. For "42 (a) b) S 17 ..." that gives "S" and "17". Only direct children of the
        // postmaster are signalled.
        const QByteArrayList fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == postmaster)
            ::kill(pid_t(entry.toInt()), number);
    }
}

QString PgCluster::uri(const QString &database) const
{
    // Put together, not through arg(): the encoded folder holds "%2F".
    return QStringLiteral("postgresql://") + User + u'@' + QString::fromLatin1(QUrl::toPercentEncoding(m_dir->path()))
        + u':' + QString::number(Port) + u'/' + database;
}

QString PgCluster::newDatabase(const QString &name) const
{
    QString error;
    // The name goes into the SQL unquoted, so it must be a plain identifier.
    if (!runSql(QStringLiteral("CREATE DATABASE ") + name, &error))
        qFatal("%s", qPrintable(error));
    return uri(name);
}

bool PgCluster::runSql(const QString &sql, QString *error) const
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // -X skips any psqlrc file, and ON_ERROR_STOP makes a failing statement end psql with a
    // non-zero code. uri() with no argument connects to the postgres database.
    process.start(programFolder() + QStringLiteral("/psql"), {"-v", "ON_ERROR_STOP=1", "-X", "-q", "-d", uri(), "-c", sql});
    const bool done = process.waitForFinished(60000);
    *error = QString::fromLocal8Bit(process.readAll());
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
