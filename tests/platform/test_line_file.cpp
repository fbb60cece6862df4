#include "platform/line_file.h"
#include "platform/failure.h"
#include "support/file_helpers.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

Q_DECLARE_METATYPE(QIODevice::OpenMode)

class TestLineFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = m_dir.filePath(name);
        if (!writeFile(path, content))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    static QList<QByteArray> readAll(LineFile &file)
    {
        QList<QByteArray> lines;
        while (!file.atEnd())
            lines << file.readLine();
        return lines;
    }

private slots:
    void lines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("CR LF") << QByteArray(":00\r\n:01\r\n") << QList<QByteArray>{":00", ":01"};
        QTest::newRow("LF alone") << QByteArray(":00\n:01\n") << QList<QByteArray>{":00", ":01"};
        QTest::newRow("CR alone") << QByteArray(":00\r:01\r") << QList<QByteArray>{":00", ":01"};
        QTest::newRow("no terminator at the end") << QByteArray(":00\r\n:01") << QList<QByteArray>{":00", ":01"};
        QTest::newRow("empty lines kept") << QByteArray("a\r\n\r\nb\n\nc") << QList<QByteArray>{"a", "", "b", "", "c"};
        QTest::newRow("LF CR is two line ends") << QByteArray("a\n\rb") << QList<QByteArray>{"a", "", "b"};
        QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{};
        QTest::newRow("bytes unchanged") << QByteArray("\x00\xff\x7f\r\n", 5)
                                         << QList<QByteArray>{QByteArray("\x00\xff\x7f", 3)};
    }

    void lines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QList<QByteArray>, expected);
        LineFile file;
        file.open(write(QStringLiteral("lines.hex"), content));
        QCOMPARE(readAll(file), expected);
        QCOMPARE(file.lineNumber(), expected.size());
        // A second pass after rewinding reads the same lines.
        file.rewind();
        QCOMPARE(file.lineNumber(), 0);
        QCOMPARE(readAll(file), expected);
        // The same lines from a copy of its content, read before.
        QCOMPARE(file.content(), content);
        LineFile copy;
        copy.openCopy(QStringLiteral("copy.hex"), content);
        QVERIFY(copy.isOpen());
        QCOMPARE(copy.path(), QStringLiteral("copy.hex"));
        QCOMPARE(readAll(copy), expected);
        copy.rewind();
        QCOMPARE(readAll(copy), expected);
        copy.close();
        QVERIFY(!copy.isOpen());
    }

    // A CR LF pair split by the reader's chunk boundary is still one line end.
    void terminatorAcrossChunks()
    {
        QByteArray content(LineFile::ChunkSize - 1, 'A');
        content += "\r\nB\r\n";
        LineFile file;
        file.open(write(QStringLiteral("chunk.hex"), content));
        const QList<QByteArray> lines = readAll(file);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].size(), LineFile::ChunkSize - 1);
        QCOMPARE(lines[1], QByteArray("B"));
    }

    void tooLongLineFails()
    {
        LineFile file;
        file.open(write(QStringLiteral("binary.bin"), QByteArray(LineFile::MaxLineLength + 1, '\0')));
        QVERIFY(!file.atEnd());
        QVERIFY_THROWS_EXCEPTION(Failure, file.readLine());
    }

    void openingFails_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing.hex"));
        QTest::newRow("folder") << m_dir.path();
        QTest::newRow("device") << QStringLiteral("/dev/zero");
        QTest::newRow("empty name") << QString();
        const QString unreadable = write(QStringLiteral("unreadable.hex"), QByteArray(":00000001FF\r\n"));
        QFile::setPermissions(unreadable, QFileDevice::WriteOwner);
        QTest::newRow("no permission to read") << unreadable;
    }

    void openingFails()
    {
        QFETCH(QString, path);
        if (path.endsWith(QStringLiteral("unreadable.hex")) && QFile(path).open(QIODevice::ReadOnly))
            QSKIP("Permissions do not stop this user (root) from reading");
        LineFile file;
        QVERIFY_THROWS_EXCEPTION(Failure, file.open(path));
        QVERIFY(!file.isOpen());
        file.close(); // closing a file that is not open does nothing
        try {
            file.open(path);
        } catch (const Failure &failure) {
            QCOMPARE(failure.cause(), Failure::Cause::File);
            QVERIFY2(failure.reason().contains(path), qPrintable(failure.reason()));
        }
    }

    // A file that opens but cannot be read (reading the start of a process's
    // memory fails with EIO): the file and the system's reason, never
    // "Unknown error".
    void readFailureSaysWhy()
    {
        const QString path = QStringLiteral("/proc/self/mem");
        if (!QFile::exists(path))
            QSKIP("no /proc here");
        LineFile file;
        file.open(path);
        try {
            file.atEnd();
            QFAIL("reading did not fail");
        } catch (const Failure &failure) {
            QCOMPARE(failure.cause(), Failure::Cause::File);
            QCOMPARE(failure.reason(), path + QStringLiteral(": cannot read: ") + QString::fromLocal8Bit(std::strerror(EIO)));
        }
    }

    // The file is read again from its start after its lines were counted.
    void rewindReadsAgain()
    {
        LineFile file;
        file.open(write(QStringLiteral("again.hex"), QByteArray("a\nb\n")));
        QCOMPARE(readAll(file), (QList<QByteArray>{"a", "b"}));
        file.rewind();
        QCOMPARE(readAll(file), (QList<QByteArray>{"a", "b"}));
    }

    // The whole content, read to the end past a chunk, leaves the next line
    // where it was.
    void contentKeepsThePlace()
    {
        QByteArray content("first\nsecond\n");
        content += QByteArray(int(LineFile::ChunkSize), 'x') + "\nlast";
        LineFile file;
        file.open(write(QStringLiteral("whole.hex"), content));
        QCOMPARE(file.readLine(), QByteArray("first"));
        QCOMPARE(file.content(), content);
        QCOMPARE(file.readLine(), QByteArray("second"));
        QCOMPARE(file.lineNumber(), 2);
    }

    // A file changed on the disk after its lines were counted (a build
    // finishing, an editor saving, in place): the lines sent are the ones
    // counted, not a mix of two files, and nothing after the end seen.
    void changedAfterItsLinesWereCounted_data()
    {
        QTest::addColumn<QIODevice::OpenMode>("mode");
        QTest::addColumn<QByteArray>("written");
        const QByteArray longer = QByteArray(":10000000").append(QByteArray(32, 'F')) + "\r\n";
        QTest::newRow("rewritten in place") << QIODevice::OpenMode(QIODevice::WriteOnly | QIODevice::Truncate)
                                            << QByteArray(":00000001FF\r\n");
        QTest::newRow("rewritten longer, past a chunk")
            << QIODevice::OpenMode(QIODevice::WriteOnly | QIODevice::Truncate)
            << longer.repeated(int(LineFile::ChunkSize / longer.size()) + 2);
        QTest::newRow("lines added after the end") << QIODevice::OpenMode(QIODevice::Append)
                                                   << QByteArray(":0400000001020304F2\r\n");
    }

    void changedAfterItsLinesWereCounted()
    {
        QFETCH(QIODevice::OpenMode, mode);
        QFETCH(QByteArray, written);
        const QByteArray counted(":02000000AABB99\r\n:00000001FF\r\n");
        const QString path = write(QStringLiteral("changing.hex"), counted);
        LineFile file;
        file.open(path);
        const QList<QByteArray> lines = readAll(file);
        QCOMPARE(lines.size(), 2);

        QFile change(path); // the same file, not a new one in its place
        QVERIFY(change.open(mode));
        QCOMPARE(change.write(written), qint64(written.size()));
        change.close();

        file.rewind();
        QCOMPARE(readAll(file), lines);
        file.rewind();
        QCOMPARE(file.readLine(), lines.first());
    }
};



QTEST_GUILESS_MAIN(TestLineFile)
#include "test_line_file.moc"
