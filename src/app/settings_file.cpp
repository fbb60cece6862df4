#include "app/settings_file.h"

#include "app/setting_table.h"
#include "platform/failure.h"
#include "platform/file_replace.h"
#include "platform/line_file.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <optional>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A value as it may be quoted in a reason: decoded and cut short.
QString shown(const QByteArray &value)
{
    constexpr qsizetype Longest = 40;
    const QString text = QString::fromLocal8Bit(value.left(Longest));
    return value.size() > Longest ? text + QStringLiteral("...") : text;
}

QString readFailure(const QString &path, const QString &what)
{
    return QStringLiteral("Cannot read the settings file \"%1\": %2").arg(path, what);
}

QString writeFailure(const QString &path, const QString &what)
{
    return QStringLiteral("Cannot save the settings to \"%1\": %2").arg(path, what);
}

QString roleName(SettingRole role)
{
    return QString::fromLatin1(settingRow(role).name);
}

// ---------------------------------------------------------------- encoding

// Files written here are UTF-8. A file written on another system may hold its
// texts in an 8-bit code page instead; such a file is not valid UTF-8, and is
// read as Latin-1, so that each byte stays one character and a save writes the
// same bytes back.
enum class TextEncoding { Utf8, Latin1 };

bool isUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    [[maybe_unused]] const QString text = decoder(bytes);
    return !decoder.hasError();
}

QString decoded(const QByteArray &bytes, TextEncoding encoding)
{
    return encoding == TextEncoding::Latin1 ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
}

bool fitsLatin1(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
}

// ---------------------------------------------------------------- writing

QByteArray encodedText(const QString &path, SettingRole role, const QString &text, TextEncoding encoding)
{
    // A line break would split the value over two lines and shift every value
    // after it; a NUL makes the file look binary to the reader.
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            throw Failure(writeFailure(
                path, QStringLiteral("the %1 contains a line break or NUL character, "
                                     "which the settings file cannot hold")
                          .arg(roleName(role))));
    }
    const QByteArray bytes = encoding == TextEncoding::Latin1 ? text.toLatin1() : text.toUtf8();
    if (decoded(bytes, encoding) != text)
        throw Failure(writeFailure(
            path, QStringLiteral("the %1 contains characters that the file's encoding "
                                 "cannot hold")
                      .arg(roleName(role))));
    return bytes;
}

QByteArray encodedSettings(const QString &path, const Settings &settings, TextEncoding encoding)
{
    QByteArray content;
    for (const SettingRow *row : settingsFileRows()) {
        const SettingRole role = row->role;
        if (row->isText()) {
            content += '"';
            content += encodedText(path, role, settings.*row->text, encoding);
            content += '"';
        } else {
            // A value the reader refuses would turn a successful save into a
            // file that loads only as the defaults.
            const int value = settings.*row->number;
            if (value < row->lowest || value > row->highest)
                throw Failure(writeFailure(
                    path, QStringLiteral("the %1 %2 is not one of %3 to %4")
                              .arg(roleName(role))
                              .arg(value)
                              .arg(row->lowest)
                              .arg(row->highest)));
            content += QByteArray::number(value);
        }
        content += "\r\n";
    }
    return content;
}

// ---------------------------------------------------------------- reading

// Takes the values one after another. A line end ends a value, and so does a
// comma outside quotes; blanks in front of a value are skipped.
class ValueReader
{
public:
    ValueReader(LineFile &lines, const QString &path)
        : m_lines(lines)
        , m_path(path)
    {
    }

    QByteArray next(int valuesTaken)
    {
        if (!m_inLine) {
            if (m_lines.atEnd())
                throw Failure(readFailure(
                    m_path, QStringLiteral("the file ends after %1 of the %2 values")
                                .arg(valuesTaken)
                                .arg(SettingCount)));
            m_line = m_lines.readLine();
            if (m_line.contains('\0'))
                throw Failure(readFailure(
                    m_path, QStringLiteral("line %1 holds binary data").arg(lineNumber())));
            m_position = 0;
            m_inLine = true;
        }
        while (m_position < m_line.size() && isBlank(m_line.at(m_position)))
            ++m_position;
        if (m_position < m_line.size() && m_line.at(m_position) == '"')
            return quotedValue();
        return plainValue();
    }

    int lineNumber() const { return m_lines.lineNumber(); }

private:
    // A quoted value normally ends at the last quote of its line: the writer
    // does not escape quotes, so this is what gives back a text that itself
    // contains a double quote. Only when something other than blanks follows
    // that last quote does the value end at the next quote, the way such a
    // line was always read; the rest up to the next comma is not a value.
    QByteArray quotedValue()
    {
        const qsizetype open = m_position;
        const qsizetype last = m_line.lastIndexOf('"');
        if (last > open && onlyBlanksFrom(last + 1)) {
            m_inLine = false;
            return m_line.mid(open + 1, last - open - 1);
        }
        const qsizetype close = m_line.indexOf('"', open + 1);
        if (close < 0) { // no closing quote: the line end closes it
            m_inLine = false;
            return m_line.mid(open + 1);
        }
        const QByteArray value = m_line.mid(open + 1, close - open - 1);
        continueAfterComma(close + 1);
        return value;
    }

    QByteArray plainValue()
    {
        const qsizetype comma = m_line.indexOf(',', m_position);
        qsizetype end = comma < 0 ? m_line.size() : comma;
        const qsizetype begin = m_position;
        while (end > begin && isBlank(m_line.at(end - 1)))
            --end;
        const QByteArray value = m_line.mid(begin, end - begin);
        continueAfterComma(begin);
        return value;
    }

    void continueAfterComma(qsizetype from)
    {
        const qsizetype comma = m_line.indexOf(',', from);
        if (comma < 0)
            m_inLine = false;
        else
            m_position = comma + 1;
    }

    bool onlyBlanksFrom(qsizetype from) const
    {
        for (qsizetype i = from; i < m_line.size(); ++i)
            if (!isBlank(m_line.at(i)))
                return false;
        return true;
    }

    LineFile &m_lines;
    const QString &m_path;
    QByteArray m_line;
    qsizetype m_position = 0;
    bool m_inLine = false;
};

// A whole number in decimal (optional sign, digits, surrounding blanks), in
// the 16-bit range and among the values the setting accepts.
int settingNumber(const QString &path, int line, SettingRole role, const QByteArray &value)
{
    const QByteArray text = value.trimmed();
    const auto refuse = [&](const QString &why) {
        return Failure(readFailure(path, QStringLiteral("line %1, the %2 \"%3\", %4")
                                             .arg(line)
                                             .arg(roleName(role), shown(value), why)));
    };
    qsizetype digitsFrom = (text.startsWith('-') || text.startsWith('+')) ? 1 : 0;
    bool digitsOnly = text.size() > digitsFrom;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        digitsOnly = digitsOnly && text.at(i) >= '0' && text.at(i) <= '9';
    if (!digitsOnly)
        throw refuse(QStringLiteral("is not a whole number"));
    bool fits = false;
    const qlonglong number = text.toLongLong(&fits, 10);
    if (!fits || number < -32768 || number > 32767)
        throw refuse(QStringLiteral("is outside the 16-bit range"));
    const SettingRow &row = settingRow(role);
    if (number < row.lowest || number > row.highest)
        throw refuse(QStringLiteral("is not one of %1 to %2").arg(row.lowest).arg(row.highest));
    return int(number);
}

// The sixteen values as the file holds them, each with the line it ends on.
// A failure to take them (too few values, a binary line) is kept, not thrown,
// so that the values before it can still be checked and shown in order.
struct FileValues
{
    QList<QByteArray> bytes;
    QList<int> lines;
    std::optional<Failure> failure;

    // UTF-8 unless some text is not valid UTF-8; numbers are plain ASCII.
    TextEncoding encoding() const
    {
        return std::all_of(bytes.cbegin(), bytes.cend(), isUtf8) ? TextEncoding::Utf8 : TextEncoding::Latin1;
    }
};

// Throws Failure only when the file cannot be opened.
FileValues takeValues(const QString &path)
{
    // Only a regular file, read a chunk at a time: a pipe or a device could
    // block or never end, and only the start of a large file is read.
    LineFile file;
    file.open(path);
    ValueReader reader(file, path);
    FileValues values;
    try {
        for (int index = 0; index < SettingCount; ++index) {
            values.bytes.append(reader.next(index));
            values.lines.append(reader.lineNumber());
        }
    } catch (const Failure &failure) {
        values.failure = failure;
    }
    return values;
}

// A save keeps the encoding in which the file it replaces is read, as long
// as every text fits in it: an 8-bit file loaded and saved again stays the
// same bytes. Anything else is written as UTF-8.
TextEncoding encodingToWrite(const QString &path, const Settings &settings)
{
    try {
        if (takeValues(path).encoding() != TextEncoding::Latin1)
            return TextEncoding::Utf8;
    } catch (const Failure &) {
        return TextEncoding::Utf8; // no old file to follow
    }
    for (const SettingRow &row : settingTable()) {
        if (row.isText() && !fitsLatin1(settings.*row.text))
            return TextEncoding::Utf8;
    }
    return TextEncoding::Latin1;
}

// The rename that ends a save puts a new regular file in place of whatever
// the path names after its links are followed: a pipe, a socket or, for
// root, a device such as /dev/zero. Only a regular file (or nothing) may be
// replaced; a link to a regular file is followed, so a settings file kept
// elsewhere is saved there.
void refuseAnythingButARegularFile(const QString &path)
{
    const QFileInfo target(path);
    if (!target.exists())
        return;
    if (target.isDir())
        throw Failure(writeFailure(path, QStringLiteral("it is a folder")));
    if (!target.isFile())
        throw Failure(writeFailure(path, QStringLiteral("it is not a regular file (a pipe, a device or a socket)")));
}

} // namespace

void writeSettingsFile(const QString &path, const Settings &settings)
{
    if (path.isEmpty())
        throw Failure(QStringLiteral("Cannot save the settings: no file name given"));
    refuseAnythingButARegularFile(path);
    const QByteArray content = encodedSettings(path, settings, encodingToWrite(path, settings));

    // The new content goes to a temporary file beside the old one, which is
    // replaced only by the final rename: a failure at any point before leaves
    // the old file whole.
    try {
        replaceFileContent(path, content);
    } catch (const Failure &failure) {
        throw Failure(writeFailure(path, failure.reason()));
    }
}

Settings readSettingsFile(const QString &path,
                          const std::function<void(SettingRole, const Settings &)> &onValue)
{
    const FileValues values = takeValues(path);
    const TextEncoding encoding = values.encoding();
    Settings settings;
    for (qsizetype index = 0; index < values.bytes.size(); ++index) {
        const SettingRow &row = *settingsFileRows().at(index);
        const QByteArray &value = values.bytes.at(index);
        if (row.isText())
            settings.*row.text = decoded(value, encoding);
        else
            settings.*row.number = settingNumber(path, values.lines.at(index), row.role, value);
        if (onValue)
            onValue(row.role, settings);
    }
    if (values.failure)
        throw *values.failure;
    return settings;
}

QString loadFailureMessage(const QString &path)
{
    return QStringLiteral("An error occured while loading file ") + path + QStringLiteral(".")
        + QStringLiteral(" The default settings will be loaded instead.");
}

QString saveFailureMessage(const QString &path)
{
    return QStringLiteral("An error occured while saving file ") + path;
}
