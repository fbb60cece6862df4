// An output file that is a FIFO or a pipe: its opening never blocks, and its
// writes wait for the reader only within the bound of the run
// (write_bound.h). Real FIFOs in a temporary folder, real pipes.

#include "platform/output_file.h"
#include "platform/write_bound.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

QString makeFifo(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
        qFatal("mkfifo %s failed", qPrintable(path));
    return path;
}

// Reads a FIFO to its end in a thread of its own, opening it after a pause.
class LateReader
{
public:
    LateReader(const QString &path, std::chrono::milliseconds after)
        : m_thread([this, path, after] {
            std::this_thread::sleep_for(after);
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            if (fd < 0)
                return;
            char buffer[4096];
            ssize_t n;
            while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
                m_bytes.append(buffer, n);
            ::close(fd);
        })
    {
    }
    // What was read, once the writer has closed the FIFO.
    QByteArray bytes()
    {
        m_thread.join();
        return m_bytes;
    }
    ~LateReader()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    QByteArray m_bytes;
    std::thread m_thread;
};

} // namespace

class TestOutputFile : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { WriteBound::set(std::nullopt); }

    // The reader of a log is often started a moment after the program: the
    // opening waits for it, and the piece written reaches it whole.
    void fifoReaderComesLate()
    {
        QTemporaryDir dir;
        const QString fifo = makeFifo(dir, QStringLiteral("log"));
        LateReader reader(fifo, 300ms);
        OutputFile file;
        QString reason;
        QVERIFY2(file.open(fifo, OutputFile::Mode::Append, &reason), qPrintable(reason));
        const QByteArray piece(10000, 'r');
        QVERIFY2(file.writeWhole(piece, &reason), qPrintable(reason));
        file.close();
        QCOMPARE(reader.bytes(), piece);
    }

    // No reader within the run's bound: the opening fails, saying why,
    // instead of blocking.
    void fifoWithoutReader()
    {
        QTemporaryDir dir;
        const QString fifo = makeFifo(dir, QStringLiteral("log"));
        WriteBound::set(WriteBound::Clock::now() + 300ms);
        OutputFile file;
        QString reason;
        QVERIFY(!file.open(fifo, OutputFile::Mode::Replace, &reason));
        QCOMPARE(reason, QStringLiteral("it is a FIFO that no process opened for reading"));
        QVERIFY(!file.isOpen());
    }

    // A reader that takes nothing more: the write gives up when the bound
    // has passed, and says so.
    void readerTakesNothing()
    {
        QTemporaryDir dir;
        const QString fifo = makeFifo(dir, QStringLiteral("trace"));
        // Opened for reading (and never read) by this thread itself.
        const int readEnd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(readEnd >= 0);
        OutputFile file;
        QString reason;
        QVERIFY2(file.open(fifo, OutputFile::Mode::Replace, &reason), qPrintable(reason));
        WriteBound::set(WriteBound::Clock::now() + 300ms);
        const QByteArray more(1 << 20, 't'); // more than any pipe holds
        QVERIFY(!file.writeWhole(more, &reason));
        QCOMPARE(reason, QStringLiteral("no process read it before the run's time was up"));
        ::close(readEnd);
    }

    // Without a bound a write waits for a slow reader as long as it takes,
    // also on a descriptor in non-blocking mode; with one it stops waiting.
    void writeAllOnAPipe_data()
    {
        QTest::addColumn<bool>("bounded");
        QTest::addColumn<bool>("readerReads");
        QTest::addColumn<bool>("allWritten");
        QTest::newRow("no bound, a slow reader") << false << true << true;
        QTest::newRow("a bound, a slow reader") << true << true << true;
        QTest::newRow("a bound, nobody reads") << true << false << false;
    }

    void writeAllOnAPipe()
    {
        QFETCH(bool, bounded);
        QFETCH(bool, readerReads);
        QFETCH(bool, allWritten);
        int fds[2];
        QVERIFY(::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0);
        if (bounded)
            WriteBound::set(WriteBound::Clock::now() + (readerReads ? 20s : 300ms));
        const QByteArray bytes(256 * 1024, 'p');
        QByteArray read;
        std::thread reader;
        if (readerReads) {
            reader = std::thread([&] {
                char buffer[8192];
                while (read.size() < bytes.size()) {
                    std::this_thread::sleep_for(1ms);
                    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
                    if (n > 0)
                        read.append(buffer, n);
                    else if (n == 0 || (errno != EAGAIN && errno != EINTR))
                        break;
                }
            });
        }
        int error = 0;
        const qsizetype written = WriteBound::writeAll(fds[1], bytes.constData(), bytes.size(), &error);
        ::close(fds[1]);
        if (reader.joinable())
            reader.join();
        ::close(fds[0]);
        QCOMPARE(written == bytes.size(), allWritten);
        if (allWritten) {
            QCOMPARE(error, 0);
            QCOMPARE(read, bytes);
        } else {
            QCOMPARE(error, ETIMEDOUT);
        }
    }
};

QTEST_GUILESS_MAIN(TestOutputFile)
#include "test_output_file.moc"
