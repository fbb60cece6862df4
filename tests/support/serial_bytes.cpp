/*
 * Helpers that poll in a loop, running a step and then gathering bytes, until enough bytes arrive
 * or time runs out.
 */
#include "serial_bytes.h"

#include "pty_pair.h"

#include <QElapsedTimer>
#include <QStringList>

QByteArray allByteValues()
{
    QByteArray bytes;
    for (int value = 0; value < 256; ++value)
        bytes.append(char(value));
    return bytes;
}

QByteArray collectReceived(int count, int timeoutMs, const std::function<void()> &step,
                           const std::function<QByteArray()> &take)
{
    QByteArray got;
    QElapsedTimer elapsed;
    elapsed.start();
    // The clock is checked only between steps, so a slow step can run past timeoutMs; got can
    // exceed count when take returns more than is missing.
    while (got.size() < count && elapsed.elapsed() < timeoutMs) {
        step();
        got += take();
    }
    return got;
}

QByteArray wireWhile(PtyPair &pty, int ms, int expectedBytes, const std::function<void()> &step)
{
    QByteArray wire;
    QElapsedTimer elapsed;
    elapsed.start();
    // Each pass may add more than is missing, so the result can exceed expectedBytes.
    while (elapsed.elapsed() < ms && wire.size() < expectedBytes) {
        step();
        wire += pty.read(expectedBytes, 5);
    }
    return wire;
}

QString rateAndStopBitsOf(const QString &settings)
{
    const QStringList fields = settings.split(QLatin1Char(','));
    // Example: "19200,n,8,1" has four fields and gives "19200,1"; "9600" has one field and comes
    // back as "(9600)".
    return fields.size() == 4 ? fields[0] + QLatin1Char(',') + fields[3] : QStringLiteral("(%1)").arg(settings);
}
