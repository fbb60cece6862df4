#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The benchmark's reference: a device opened raw, each record written and its
// one-character answer awaited with nothing but write(), poll() and read().
class BareLoop
{
public:
    explicit BareLoop(const QString &device);
    ~BareLoop();
    BareLoop(const BareLoop &) = delete;
    BareLoop &operator=(const BareLoop &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

    bool send(const QByteArray &bytes);
    // Whatever arrives within timeoutMs; false when nothing did.
    bool readAnswer(int timeoutMs);
    // Each record, then its answer; false when an answer was lost.
    bool sendRecords(const QList<QByteArray> &records);

private:
    int m_fd = -1;
};
