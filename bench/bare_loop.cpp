/*
 * Drives a serial device with plain system calls: the constructor opens it and switches it to raw
 * mode, and sendRecords writes each record and then waits up to 3 s for any answer. It stops at
 * the first write that falls short or the first answer that does not come.
 */
#include "bare_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

BareLoop::BareLoop(const QString &device)
    : m_fd(::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY))
{
    if (m_fd < 0)
        return;
    termios tio{};
    tcgetattr(m_fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(m_fd, TCSANOW, &tio);
}

BareLoop::~BareLoop()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool BareLoop::send(const QByteArray &bytes)
{
    return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

bool BareLoop::readAnswer(int timeoutMs)
{
    pollfd p{m_fd, POLLIN, 0};
    char buffer[64];
    if (poll(&p, 1, timeoutMs) > 0)
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    return false;
}

bool BareLoop::sendRecords(const QList<QByteArray> &records)
{
    for (const QByteArray &record : records) {
        if (!send(record) || !readAnswer(3000))
            return false;
    }
    return true;
}
