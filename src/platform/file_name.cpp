/*
 * Maps file-name bytes to QString and back. Each byte outside a well-formed UTF-8 sequence becomes
 * one escape character, and that character turns back into the byte. Decoding walks the bytes one
 * sequence at a time, checking each with utf8SequenceLength. Encoding copies runs of ordinary
 * characters as UTF-8 and writes each escape as its byte. openFileName encodes the name and
 * retries open when a signal interrupts it.
 */
#include "platform/file_name.h"

#include <cerrno>
#include <fcntl.h>

namespace {

constexpr char16_t EscapeBase = 0xDC00;
constexpr char16_t FirstEscape = 0xDC80;
constexpr char16_t LastEscape = 0xDCFF;

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0.
qsizetype utf8SequenceLength(QByteArrayView bytes)
{
    // The cast keeps bytes above 0x7F positive where char is signed.
    const auto byte = [&bytes](qsizetype i) { return quint8(bytes.at(i)); };
    const quint8 lead = byte(0);
    if (lead < 0x80)
        return 1;
    // low and high bound the second byte only. Later bytes need just the continuation range 0x80
    // to 0xBF.
    qsizetype length = 0;
    quint8 low = 0x80;
    quint8 high = 0xBF;
    // 0xC0 and 0xC1 could only start overlong forms of ASCII, and 0xF5 and above lie beyond
    // U+10FFFF, so they fall to the else.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F; // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name gives 0, so each of its bytes is escaped alone.
    if (bytes.size() < length)
        return 0;
    if (byte(1) < low || byte(1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace

bool isUndecodableByte(char16_t c)
{
    return c >= FirstEscape && c <= LastEscape;
}

QString fileNameFromBytes(QByteArrayView bytes)
{
    QString name;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const qsizetype length = utf8SequenceLength(bytes.sliced(i));
        if (length == 0) {
            // Only bytes of 0x80 and above reach here, so the escape always lands in U+DC80 to
            // U+DCFF. Example: the Latin-1 byte 0xE9 followed by 't' (0x74) fails the second-byte
            // check, so it becomes U+DCE9.
            name += QChar(char16_t(EscapeBase + quint8(bytes.at(i))));
            ++i;
            continue;
        }
        name += QString::fromUtf8(bytes.sliced(i, length));
        i += length;
    }
    return name;
}

QByteArray fileNameBytes(const QString &name)
{
    QByteArray bytes;
    qsizetype start = 0; // the start of the run of ordinary characters
    // Example: "a" U+DCE9 "b" flushes "a", then appends 0xE9 and sets start to 2. The final flush
    // then adds "b".
    const auto flush = [&](qsizetype end) { bytes += name.sliced(start, end - start).toUtf8(); };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (!isUndecodableByte(c))
            continue;
        flush(i);
        bytes += char(c - EscapeBase);
        start = i + 1;
    }
    // Also covers a name with no escapes at all; an empty name gives empty bytes.
    flush(name.size());
    return bytes;
}

int openFileName(const QString &name, int flags, unsigned mode)
{
    const QByteArray path = fileNameBytes(name);
    int fd;
    do {
        // O_CLOEXEC is added to whatever flags the caller passes. mode matters only when the flags
        // create the file.
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode_t(mode));
    } while (fd < 0 && errno == EINTR);
    return fd;
}
