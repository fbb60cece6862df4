/*
 * Models a target's serial bootloader as a state machine driven by host bytes and a microsecond
 * clock supplied by the caller. The state moves from Application to StartingUp on the jump
 * command, then to BootloaderIdle, and to Receiving on the start sequence, with Vanished as a dead
 * end. Each received byte, host open or close, and reset first calls advance(now), so start-up
 * ends, incomplete-record timeouts and timed resets happen before the new event; nextDeadlineUs
 * tells the caller when to call in even without input. Records are counted (a resend keeps its
 * number), faults are applied, data is written into flash or EEPROM images, and answers are queued
 * with non-decreasing due times until takeOutputs collects them.
 */
#include "sim/simulated_target.h"

#include "sim/escaped_text.h"
#include "sim/hex_record.h"

#include <algorithm>

namespace {

// XOFF and XON are the ASCII software flow-control bytes DC3 and DC1.
constexpr char Xoff = 0x13;
constexpr char Xon = 0x11;
// Caps m_between, so a host that sends bytes but no records cannot grow it without limit. Only the
// last 256 bytes are searched for the EEPROM announcement.
constexpr qsizetype MaxBetween = 256;

// Negative milliseconds count as 0: msToUs(-5) is 0 and msToUs(50) is 50000.
qint64 msToUs(int ms)
{
    return qint64(std::max(ms, 0)) * 1000;
}

// Keeps the tail of a scan buffer that could still begin a match of token.
void trimScan(QByteArray &scan, const QByteArray &token)
{
    // For the token "@&$", keep is 2, so a trailing "@&" survives and the next "$" still completes
    // the match. An empty token keeps nothing.
    const qsizetype keep = std::max<qsizetype>(token.size() - 1, 0);
    if (scan.size() > keep)
        scan.remove(0, scan.size() - keep);
}

} // namespace

// A value outside the enum falls through the switch and gives an empty string.
QString targetStateName(TargetState state)
{
    switch (state) {
    case TargetState::Application: return QStringLiteral("application");
    case TargetState::StartingUp: return QStringLiteral("starting up");
    case TargetState::BootloaderIdle: return QStringLiteral("bootloader idle");
    case TargetState::Receiving: return QStringLiteral("receiving");
    case TargetState::Vanished: return QStringLiteral("vanished");
    }
    return QString();
}

// Counts the files that reached their end-of-file record.
int TargetStatus::filesEnded() const
{
    return int(std::count_if(files.begin(), files.end(), [](const FileSummary &f) { return f.ended; }));
}

// m_lastDueUs starts at the construction time, so no output is ever due earlier. Starting in the
// bootloader counts as a reset, and the active character is queued to be kept until a host opens
// the port.
SimulatedTarget::SimulatedTarget(const SimOptions &options, qint64 nowUs, Transcript *notes)
    : m_options(options),
      m_notes(notes),
      m_flash(options.flashSize),
      m_eeprom(options.eepromSize),
      m_lastDueUs(nowUs)
{
    if (m_options.startInBootloader) {
        ++m_status.resets;
        note(nowUs, QStringLiteral("starts in the bootloader"));
        enterBootloader(nowUs, true);
    }
}

// Without a transcript, notes are dropped.
void SimulatedTarget::note(qint64 timeUs, const QString &text)
{
    if (m_notes)
        m_notes->add(timeUs, TranscriptEntry::Kind::Note, text.toUtf8());
}

// Due times never go backwards: if an output due at 100 µs is already queued, a request for 80
// gets 100. Empty bytes queue nothing but still move the due time on. The returned time is when
// the bytes actually leave, which XOFF and XON scheduling relies on.
qint64 SimulatedTarget::send(const QByteArray &bytes, qint64 dueUs, bool keepUntilHostOpens)
{
    dueUs = std::max(dueUs, m_lastDueUs);
    m_lastDueUs = dueUs;
    if (!bytes.isEmpty())
        m_outputs.append(TargetOutput{TargetOutput::Kind::Send, dueUs, bytes, keepUntilHostOpens});
    return dueUs;
}

// Example: with now 1000 µs, a 5 ms answer delay and 2000 µs of page writes, the answer is due at
// 8000 µs, or later if an earlier output is due after that.
qint64 SimulatedTarget::answer(const QByteArray &bytes, qint64 nowUs, qint64 extraUs)
{
    return send(bytes, nowUs + msToUs(m_options.faults.answerDelayMs) + extraUs);
}

void SimulatedTarget::setFaults(const FaultOptions &faults)
{
    m_options.faults = faults;
}

// Each opening re-arms the timed reset relative to itself, replacing one that has not fired.
void SimulatedTarget::hostOpened(qint64 nowUs)
{
    advance(nowUs);
    m_status.hostOpen = true;
    note(nowUs, QStringLiteral("host opened the port"));
    if (m_options.resetAfterOpenMs >= 0)
        m_resetAtUs = nowUs + msToUs(m_options.resetAfterOpenMs);
}

// A host that leaves cancels its pending timed reset, so it cannot fire for the next host.
void SimulatedTarget::hostClosed(qint64 nowUs)
{
    advance(nowUs);
    m_status.hostOpen = false;
    m_resetAtUs = -1;
    note(nowUs, QStringLiteral("host closed the port"));
}

// Once vanished, the target ignores resets. Otherwise the active character is kept until a host
// opens the port.
void SimulatedTarget::reset(qint64 nowUs)
{
    advance(nowUs);
    if (m_status.state == TargetState::Vanished)
        return;
    ++m_status.resets;
    note(nowUs, QStringLiteral("reset"));
    enterBootloader(nowUs, true);
}

// Drops any partial scan or record. Clearing m_startupEndUs stops nextDeadlineUs from reporting
// the start-up end. Download state is reset only by answerReady.
void SimulatedTarget::enterBootloader(qint64 timeUs, bool keepUntilHostOpens)
{
    m_status.state = TargetState::BootloaderIdle;
    m_scan.clear();
    m_record.clear();
    m_startupEndUs = -1;
    ++m_status.activeAnswers;
    note(timeUs, QStringLiteral("bootloader active"));
    send(m_options.chars.activeChar, timeUs, keepUntilHostOpens);
}

// Resets all per-download state, so records number from 1 again and every fault can fire again in
// this download. With defaults the reply is "?V1.3", or just "?" when hasVersion is false.
void SimulatedTarget::answerReady(qint64 nowUs)
{
    m_status.state = TargetState::Receiving;
    ++m_status.readyAnswers;
    m_status.recordNumber = 0;
    m_checksumHits = 0;
    m_silentHits = 0;
    m_pageErrorDone = false;
    m_xoffDone = false;
    m_fileStarted = false;
    m_nextIsFlash = false;
    m_flashFollows = false;
    m_between.clear();
    m_scan.clear();
    m_record.clear();
    m_base = 0;
    m_segmentAddressing = false;
    m_pendingPage = -1;
    m_lastRecordText.clear();
    m_lastAnswerFailed = false;
    m_fileErrors = false;

    QByteArray reply = m_options.chars.readyChar;
    if (m_options.hasVersion)
        reply += 'V' + m_options.version;
    note(nowUs, QStringLiteral("ready"));
    answer(reply, nowUs);
}

// Returns the earliest pending timed event in microseconds, or -1 if there is none. The
// incomplete-record deadline counts from the partial record's last byte.
qint64 SimulatedTarget::nextDeadlineUs() const
{
    qint64 next = -1;
    auto consider = [&next](qint64 t) {
        if (t >= 0 && (next < 0 || t < next))
            next = t;
    };
    if (m_status.state == TargetState::StartingUp)
        consider(m_startupEndUs);
    consider(m_resetAtUs);
    if (m_status.state == TargetState::Receiving && !m_record.isEmpty())
        consider(m_recordLastByteUs + msToUs(m_options.incompleteRecordMs));
    return next;
}

// Each event is handled at its own due time rather than at nowUs, so notes and answers carry the
// time the event would have happened.
void SimulatedTarget::advance(qint64 nowUs)
{
    if (m_status.state == TargetState::StartingUp && nowUs >= m_startupEndUs)
        enterBootloader(m_startupEndUs, false);
    if (m_status.state == TargetState::Receiving && !m_record.isEmpty()) {
        const qint64 timeout = m_recordLastByteUs + msToUs(m_options.incompleteRecordMs);
        if (nowUs >= timeout) {
            // The record is cleared before it is handled, so its deadline is no longer reported.
            // The truncated text then usually fails to decode and gets the checksum-error answer,
            // unless a fault on its number applies first.
            const QByteArray text = m_record;
            m_record.clear();
            note(timeout, QStringLiteral("record stopped arriving"));
            handleRecord(text, timeout);
        }
    }
    if (m_resetAtUs >= 0 && nowUs >= m_resetAtUs) {
        const qint64 at = m_resetAtUs;
        m_resetAtUs = -1;
        if (m_status.state != TargetState::Vanished) {
            ++m_status.resets;
            note(at, QStringLiteral("timed reset"));
            // The reset of a host's opening is that host's: its active
            // character goes to that host, or is lost with it when it has
            // gone meanwhile (seen late, on a busy machine). Kept, it would
            // reach the next host at once, which would start its download
            // only to have the target reset under it by its own opening's.
            enterBootloader(at, false);
        }
    }
}

void SimulatedTarget::receive(const QByteArray &bytes, qint64 timeUs)
{
    for (char byte : bytes)
        receive(byte, timeUs);
}

// A byte arriving while XOFF is in force counts as a flow violation; that window runs from XOFF's
// due time up to, but not including, XON's due time.
void SimulatedTarget::receive(char byte, qint64 timeUs)
{
    advance(timeUs);
    if (m_xoffFromUs >= 0 && timeUs >= m_xoffFromUs && timeUs < m_xoffUntilUs)
        ++m_status.flowViolations;

    switch (m_status.state) {
    case TargetState::Application: {
        // The jump command is matched over the byte stream, so it may arrive split across several
        // calls.
        const QByteArray &jump = m_options.chars.jumpCommand;
        m_scan += byte;
        if (!m_scan.endsWith(jump)) {
            trimScan(m_scan, jump);
            return;
        }
        m_scan.clear();
        ++m_status.jumps;
        note(timeUs, QStringLiteral("jump command: the bootloader starts"));
        m_status.state = TargetState::StartingUp;
        m_startupEndUs = timeUs + msToUs(m_options.startupMs);
        // With no start-up time, the bootloader starts at once. Otherwise bytes are dropped until
        // advance reaches m_startupEndUs.
        if (m_options.startupMs <= 0)
            enterBootloader(timeUs, false);
        return;
    }
    case TargetState::StartingUp:
        ++m_status.droppedBytes;
        return;
    case TargetState::BootloaderIdle:
        hearStartSequence(byte, timeUs);
        return;
    case TargetState::Receiving:
        receiveRecordByte(byte, timeUs);
        return;
    case TargetState::Vanished:
        return;
    }
}

// A record runs from ':' through hex digits. Once three characters are in, the length field gives
// the full text length, so the record is handled on its last digit without waiting for a line end.
// Until then m_recordLength is -1 and the size never matches.
void SimulatedTarget::receiveRecordByte(char byte, qint64 timeUs)
{
    if (!m_record.isEmpty()) {
        if (isHexDigit(byte)) {
            m_record += byte;
            m_recordLastByteUs = timeUs;
            if (m_record.size() == 3)
                m_recordLength = hexRecordTextLength(m_record.mid(1, 2).toInt(nullptr, 16));
            if (m_record.size() == m_recordLength) {
                const QByteArray text = m_record;
                m_record.clear();
                handleRecord(text, timeUs);
            }
            return;
        }
        // Anything else ends the record early: it is malformed. A new start
        // code begins the next record at once.
        QByteArray text = m_record;
        // A terminating byte other than ':' is kept in the text, so the malformed-record note
        // shows it. A ':' is left out because it starts the next record.
        if (byte != ':')
            text += byte;
        m_record.clear();
        handleRecord(text, timeUs);
        // handleRecord can take the target out of Receiving, for example when it vanishes; the
        // terminating byte is then not looked at further.
        if (m_status.state != TargetState::Receiving)
            return;
        if (byte != ':') {
            // It may begin the start sequence of a host that starts over.
            hearStartSequence(byte, timeUs);
            return;
        }
    }

    // After a ':' ended a record early, control falls through to here to start the next one.
    if (byte == ':') {
        m_record = ":";
        m_recordLength = -1;
        m_recordLastByteUs = timeUs;
        return;
    }
    // Line ends between records are ignored entirely: they count neither toward m_between nor
    // toward the start sequence.
    if (byte == '\r' || byte == '\n')
        return;
    // Before the first record of a file: what may announce an EEPROM file.
    if (!m_fileStarted) {
        m_between += byte;
        if (m_between.size() > MaxBetween)
            m_between.remove(0, m_between.size() - MaxBetween);
    }
    // Every byte outside a record is also checked against the start sequence, so a host can
    // restart mid-download.
    hearStartSequence(byte, timeUs);
}

// The start sequence starts a new download from wherever the previous one
// stopped, between records of any file, as the bootloader on a chip does: a
// host that stopped in the middle of a file starts again without a reset.
void SimulatedTarget::hearStartSequence(char byte, qint64 timeUs)
{
    // An empty start sequence never matches. A match calls answerReady, which discards the current
    // download's state.
    const QByteArray &start = m_options.chars.startSequence;
    m_scan += byte;
    if (start.isEmpty() || !m_scan.endsWith(start)) {
        trimScan(m_scan, start);
        return;
    }
    m_scan.clear();
    answerReady(timeUs);
}

// Runs on the first record of each file to decide its memory. It is EEPROM only when the
// announcement appears in m_between and the file is not the flash file promised earlier; a "!"
// right after the announcement promises a flash file next. Example: between bytes "*!" give an
// EEPROM file with m_flashFollows set. Otherwise the FileSummary keeps its default memory, which
// is noted as a flash file.
void SimulatedTarget::startFileIfNeeded(qint64 timeUs)
{
    if (m_fileStarted)
        return;
    m_fileStarted = true;
    FileSummary file;
    const QByteArray &eepromChar = m_options.chars.eepromWriteChar;
    const qsizetype at = eepromChar.isEmpty() ? -1 : m_between.indexOf(eepromChar);
    if (!m_nextIsFlash && at >= 0) {
        file.memory = FileSummary::Memory::Eeprom;
        m_flashFollows = m_between.mid(at + eepromChar.size()).startsWith('!');
    } else {
        m_flashFollows = false;
    }
    m_nextIsFlash = false;
    m_between.clear();
    m_status.files.append(file);
    note(timeUs, file.memory == FileSummary::Memory::Eeprom
                     ? (m_flashFollows ? QStringLiteral("EEPROM file, then a flash file")
                                       : QStringLiteral("EEPROM file"))
                     : QStringLiteral("flash file"));
}

// Order matters: the file must exist before currentFile() is counted into. XOFF follows only a
// record that was answered. The vanish check comes last, so its Vanish output is queued after any
// XOFF and XON.
void SimulatedTarget::handleRecord(const QByteArray &text, qint64 nowUs)
{
    startFileIfNeeded(nowUs);
    const int number = countRecord(text);
    const bool answered = answerRecord(text, number, nowUs);
    if (m_status.state == TargetState::Vanished)
        return;
    if (answered)
        holdXoffIfAsked(number, nowUs);
    vanishIfAsked(number, nowUs);
}

// A resend is identical text right after a failed or missing answer, and it keeps the number.
// Example: record 3 gets a checksum error; the same text again is still 3, but different text is
// 4. recordsReceived counts every arrival, resends included.
int SimulatedTarget::countRecord(const QByteArray &text)
{
    const bool resend = m_lastAnswerFailed && text == m_lastRecordText;
    if (!resend)
        ++m_status.recordNumber;
    m_lastRecordText = text;
    ++m_status.recordsReceived;
    ++currentFile().records;
    return m_status.recordNumber;
}

void SimulatedTarget::noteRecord(qint64 timeUs, const QString &text)
{
    note(timeUs, QStringLiteral("record %1: ").arg(m_status.recordNumber) + text);
}

// Faults take precedence in this order: silence, then the checksum fault, then decoding, then the
// page fault. Returns false only when no answer is sent. Hits count per download: with silent-at 2
// and silent-times 2, record 2 and its first resend go unanswered, and the second resend is
// handled normally.
bool SimulatedTarget::answerRecord(const QByteArray &text, int number, qint64 nowUs)
{
    const FaultOptions &faults = m_options.faults;
    if (number == faults.silentRecord && m_silentHits < faults.silentTimes) {
        ++m_silentHits;
        // As if the record was lost on the wire: the target knows of no
        // error, and a resend is taken as usual.
        ++m_status.unanswered;
        m_lastAnswerFailed = true;
        noteRecord(nowUs, QStringLiteral("left unanswered (fault)"));
        return false;
    }
    if (number == faults.checksumErrorRecord && m_checksumHits < faults.checksumErrorTimes) {
        ++m_checksumHits;
        answerChecksumError(QStringLiteral("checksum error (fault)"), nowUs);
        return true;
    }
    QString problem;
    const std::optional<HexRecord> record = decodeHexRecord(text, &problem);
    if (!record) {
        answerChecksumError(problem + QStringLiteral(": \"") + QString::fromLatin1(escapedText(text)) + u'"',
                            nowUs);
        return true;
    }
    // The page fault applies only to data records and fires at most once per download.
    if (record->type == HexRecord::Data && number == faults.pageErrorRecord && !m_pageErrorDone) {
        m_pageErrorDone = true;
        answerPageError(QStringLiteral("page write error (fault)"), nowUs);
        m_lastAnswerFailed = false;  // a page error is final: the host does not resend
        return true;
    }
    m_lastAnswerFailed = false;
    answerDecoded(*record, nowUs);
    return true;
}

// Setting m_lastAnswerFailed makes an identical next record count as a resend of this one.
// m_fileErrors makes the file end with the errors answer.
void SimulatedTarget::answerChecksumError(const QString &why, qint64 nowUs)
{
    // A resend of the same text may follow.
    ++m_status.checksumErrorAnswers;
    ++currentFile().errorAnswers;
    m_lastAnswerFailed = true;
    m_fileErrors = true;
    noteRecord(nowUs, why);
    answer(m_options.chars.checksumError, nowUs);
}

// m_lastAnswerFailed is left as the caller set it (false), so an identical next record gets a new
// number.
void SimulatedTarget::answerPageError(const QString &why, qint64 nowUs)
{
    ++m_status.pageErrorAnswers;
    ++currentFile().errorAnswers;
    m_fileErrors = true;
    noteRecord(nowUs, why);
    answer(m_options.chars.pageError, nowUs);
}

void SimulatedTarget::answerDecoded(const HexRecord &record, qint64 nowUs)
{
    switch (record.type) {
    case HexRecord::Data: {
        qint64 extraUs = 0;
        if (!storeData(record.address, record.data, &extraUs)) {
            answerPageError(QStringLiteral("beyond the end of the memory"), nowUs);
            return;
        }
        ++currentFile().stored;
        answerLineComplete(nowUs, extraUs);
        return;
    }
    case HexRecord::EndOfFile: {
        qint64 extraUs = 0;
        // At the end of a flash file, a partly filled page still has to be written, and that page
        // write delays the final answer.
        if (currentFile().memory == FileSummary::Memory::Flash && m_pendingPage >= 0) {
            extraUs = msToUs(m_options.faults.pageWriteMs);
            m_pendingPage = -1;
        }
        endFile(nowUs, extraUs);
        return;
    }
    case HexRecord::ExtendedSegmentAddress:
    case HexRecord::ExtendedLinearAddress: {
        // The two data bytes are big-endian. A segment value of 0x1000 gives base 0x10000 (shifted
        // by 4), and a linear value of 0x0001 also gives 0x10000 (shifted by 16).
        const quint32 value = (quint32(quint8(record.data.at(0))) << 8) | quint8(record.data.at(1));
        m_segmentAddressing = record.type == HexRecord::ExtendedSegmentAddress;
        m_base = m_segmentAddressing ? value << 4 : value << 16;
        answerLineComplete(nowUs);
        return;
    }
    default:  // start addresses: nothing to store
        answerLineComplete(nowUs);
        return;
    }
}

void SimulatedTarget::answerLineComplete(qint64 nowUs, qint64 extraUs)
{
    ++m_status.lineCompleteAnswers;
    answer(m_options.chars.lineComplete, nowUs, extraUs);
}

// Fires once per download, and only for the configured record number. The XON is due xoffHoldMs
// after the XOFF. Both due times are kept so receive can count bytes sent into the hold.
void SimulatedTarget::holdXoffIfAsked(int number, qint64 nowUs)
{
    const FaultOptions &faults = m_options.faults;
    if (number != faults.xoffRecord || m_xoffDone)
        return;
    m_xoffDone = true;
    // XOFF leaves in one piece with the answer it follows: the host's driver
    // then stops its output before the host can even read the answer and send
    // its next record, as with a UART that sends both back to back.
    if (!m_outputs.isEmpty() && m_outputs.last().kind == TargetOutput::Kind::Send
        && m_outputs.last().dueUs == m_lastDueUs) {
        m_outputs.last().bytes.append(Xoff);
        m_xoffFromUs = m_lastDueUs;
    } else {
        m_xoffFromUs = send(QByteArray(1, Xoff), m_lastDueUs);
    }
    m_xoffUntilUs = send(QByteArray(1, Xon), m_xoffFromUs + msToUs(faults.xoffHoldMs));
    noteRecord(nowUs, QStringLiteral("holding XOFF (fault)"));
}

// The Vanish output carries the last due time, so it follows the final answer. The pending reset
// is cancelled, and receive ignores bytes from now on.
void SimulatedTarget::vanishIfAsked(int number, qint64 nowUs)
{
    if (number != m_options.faults.vanishRecord)
        return;
    m_status.state = TargetState::Vanished;
    m_record.clear();
    m_resetAtUs = -1;
    noteRecord(nowUs, QStringLiteral("the device vanishes (fault)"));
    m_outputs.append(TargetOutput{TargetOutput::Kind::Vanish, m_lastDueUs, QByteArray(), false});
}

// The address is the base plus the 16-bit offset. With segment addressing, offset 0xFFF0 and 32
// bytes split into 16 bytes at base+0xFFF0 and 16 at base. Every piece is checked before any is
// written, so a rejected record stores nothing. Page write time is added for flash only.
bool SimulatedTarget::storeData(quint16 offset, const QByteArray &data, qint64 *extraUs)
{
    const bool eeprom = currentFile().memory == FileSummary::Memory::Eeprom;
    MemoryImage &memory = eeprom ? m_eeprom : m_flash;

    // With segment addressing the 16-bit offset wraps within its segment, so
    // a record may continue at the segment's start.
    QList<QPair<quint64, QByteArray>> pieces;
    if (m_segmentAddressing && int(offset) + data.size() > 0x10000) {
        const int first = 0x10000 - offset;
        pieces.append({quint64(m_base) + offset, data.left(first)});
        pieces.append({quint64(m_base), data.mid(first)});
    } else {
        pieces.append({quint64(m_base) + offset, data});
    }
    for (const auto &piece : pieces) {
        // quint64 keeps base + offset + size from wrapping around 32 bits.
        if (piece.first + quint64(piece.second.size()) > memory.capacity())
            return false;
    }
    for (const auto &piece : pieces) {
        memory.write(quint32(piece.first), piece.second);
        if (!eeprom && !piece.second.isEmpty())
            *extraUs += pageWritesFor(quint32(piece.first), int(piece.second.size()))
                        * msToUs(m_options.faults.pageWriteMs);
    }
    return true;
}

// Counts the page writes a write causes and tracks the partly filled page across records. Example
// with 128-byte pages: 16 bytes at 0 give 0 writes and leave page 0 pending; 32 bytes at 112 give
// 1 write and leave page 1 pending; 128 bytes at 256 give 2 writes (leaving page 1, filling page
// 2) and leave no page pending.
int SimulatedTarget::pageWritesFor(quint32 address, int length)
{
    // A page size below 1 counts as 1, which avoids division by zero.
    const qint64 pageSize = std::max(m_options.faults.pageSize, 1);
    const qint64 first = address / pageSize;
    const qint64 last = (qint64(address) + length - 1) / pageSize;
    int writes = 0;
    if (m_pendingPage >= 0 && m_pendingPage != first)
        ++writes;  // leaving a page that was being filled
    writes += int(last - first);
    if ((qint64(address) + length) % pageSize == 0) {
        ++writes;
        m_pendingPage = -1;
    } else {
        m_pendingPage = last;
    }
    return writes;
}

// The answer reports whether any error answer went out during this file. Per-file state is then
// reset. After an EEPROM file that promised a flash file, the target stays in Receiving with
// m_nextIsFlash set; otherwise it returns to idle and needs a new start sequence.
void SimulatedTarget::endFile(qint64 nowUs, qint64 extraUs)
{
    FileSummary &file = currentFile();
    file.ended = true;
    file.endedWithErrors = m_fileErrors;
    note(nowUs, m_fileErrors ? QStringLiteral("end of file, with errors")
                           : QStringLiteral("end of file, no errors"));
    answer(m_fileErrors ? m_options.chars.fileCompleteErrors : m_options.chars.fileCompleteOk, nowUs,
           extraUs);

    m_base = 0;
    m_segmentAddressing = false;
    m_pendingPage = -1;
    m_lastAnswerFailed = false;
    m_lastRecordText.clear();
    m_fileErrors = false;
    m_fileStarted = false;
    m_between.clear();
    if (file.memory == FileSummary::Memory::Eeprom && m_flashFollows) {
        m_nextIsFlash = true;
        m_flashFollows = false;
        return;
    }
    m_status.state = TargetState::BootloaderIdle;
    m_scan.clear();
}

// Hands over every queued output and leaves the queue empty.
QList<TargetOutput> SimulatedTarget::takeOutputs()
{
    QList<TargetOutput> out;
    out.swap(m_outputs);
    return out;
}
