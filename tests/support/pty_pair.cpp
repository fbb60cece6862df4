/*
 * Wraps a pseudo-terminal: the program under test opens the slave side as its serial port while
 * the test reads and writes the master. The constructor opens, unlocks and names the pair; on
 * failure it records why in m_error and leaves the master closed, and each method then checks the
 * master and gives nothing or false. The master is non-blocking, so write and read wait with poll
 * and elapsed timers. slaveSettings and slaveInputFlags read back what the program set on the
 * slave.
 */
#include "pty_pair.h"

#include "platform/kernel_termios2.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PtyPair::PtyPair()
{
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) {
        m_error = systemError("posix_openpt");
        return;
    }
    char name[128];
    // The slave cannot be opened before grantpt and unlockpt. ptsname_r writes the slave's path
    // into the local buffer.
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 || ::ptsname_r(m_master, name, sizeof name) != 0) {
        m_error = systemError("grantpt/unlockpt/ptsname");
        closeMaster();
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    // The terminal settings held through the master are the slave's: raw, so
    // that nothing is echoed or translated before the program opens the slave
    // and after it closes it again.
    termios tio;
    if (::tcgetattr(m_master, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(m_master, TCSANOW, &tio);
    }
    const int flags = ::fcntl(m_master, F_GETFL);
    ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
}

PtyPair::~PtyPair()
{
    closeMaster();
}

bool PtyPair::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    QElapsedTimer elapsed;
    elapsed.start();
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN && elapsed.elapsed() < 5000) {
            pollfd p{m_master, POLLOUT, 0};
            ::poll(&p, 1, 50);
        } else {
            return false;
        }
    }
    return m_master >= 0;
}

QByteArray PtyPair::read(int count, int timeoutMs)
{
    QByteArray got;
    QElapsedTimer elapsed;
    elapsed.start();
    while (m_master >= 0 && got.size() < count) {
        const qint64 left = timeoutMs - elapsed.elapsed();
        if (left <= 0)
            break;
        pollfd p{m_master, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        if (!(p.revents & POLLIN)) {
            // The slave is not open (POLLHUP): nothing can arrive until the
            // program opens it; look again shortly instead of spinning.
            QThread::msleep(5);
            continue;
        }
        char buffer[4096];
        // Reads no more than is still needed, so at most count bytes are returned.
        const ssize_t n = ::read(m_master, buffer, size_t(qMin<qsizetype>(sizeof buffer, count - got.size())));
        // EIO, as a read gives while no slave is open, is waited out like EAGAIN; any other error
        // ends the read with what has come so far.
        if (n > 0)
            got.append(buffer, n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR && errno != EIO)
            break;
        else if (n <= 0)
            QThread::msleep(5);
    }
    return got;
}

QByteArray PtyPair::readFor(int timeoutMs)
{
    // With a count of 1<<24 (16 MiB), the loop ends at the timeout for any smaller amount of
    // output.
    return read(1 << 24, timeoutMs);
}

QString PtyPair::slaveSettings() const
{
    if (m_master < 0)
        return {};
    KernelTermios2 tio;
    // The kernel's termios2 holds the speed as a plain number in c_ospeed, so any baud rate shows
    // as itself.
    if (::ioctl(m_master, GetKernelTermios2, &tio) != 0)
        return {};
    QChar parity = QLatin1Char('n');
    if (tio.c_cflag & PARENB) {
        const bool odd = tio.c_cflag & PARODD;
        // CMSPAR fixes the parity bit: mark when PARODD is set, space otherwise.
        if (tio.c_cflag & CMSPAR)
            parity = odd ? QLatin1Char('m') : QLatin1Char('s');
        else
            parity = odd ? QLatin1Char('o') : QLatin1Char('e');
    }
    int dataBits = 8;
    switch (tio.c_cflag & CSIZE) {
    case CS5: dataBits = 5; break;
    case CS6: dataBits = 6; break;
    case CS7: dataBits = 7; break;
    default: dataBits = 8; break;
    }
    const int stopBits = (tio.c_cflag & CSTOPB) ? 2 : 1;
    // For example, "9600,e,7,1" means 9600 baud, even parity, seven data bits and one stop bit.
    return QStringLiteral("%1,%2,%3,%4").arg(tio.c_ospeed).arg(parity).arg(dataBits).arg(stopBits);
}

unsigned PtyPair::slaveInputFlags() const
{
    termios tio;
    if (m_master < 0 || ::tcgetattr(m_master, &tio) != 0)
        return 0;
    return unsigned(tio.c_iflag);
}

void PtyPair::closeMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}
