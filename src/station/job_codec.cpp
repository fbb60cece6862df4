/*
 * Turns a FlashJob into one compact JSON object and back. Encoding builds the object part by part,
 * spelling each enumeration as a word from the tables below, each empty optional as null and each
 * file's bytes as Base64. Decoding refuses empty input, input that is not a JSON object and an
 * object whose version field is missing or different, then reads every field through one
 * JsonFields; reads go on after a fault with empty values, and the job is returned only when none
 * was recorded. Both directions share the tables, so each word written is one the reader accepts.
 */
#include "station/job_codec.h"

#include "app/setting_table.h"
#include "station/json_fields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <limits>

namespace {

// Checked before any other field: a value without this number is refused as no flash job at all,
// and one with a different number as another format version.
const QString VersionKey = QStringLiteral("tarnwick_flash_job");

// The bounds of int as qint64, for fields stored as int: integer() refuses a number outside them
// before the cast, so 3000000000 is a fault rather than a wrapped value.
constexpr qint64 IntLowest = std::numeric_limits<int>::min();
constexpr qint64 IntHighest = std::numeric_limits<int>::max();

// Each enumeration's words, used in both directions. A value missing from its table would be
// written as an empty word (nameOf's fallback), which the reader refuses as none of its words; the
// first entry of a table is what the reader returns after a fault.
constexpr NamedValue<PortChoice::Kind> PortKinds[] = {
    {PortChoice::Kind::ComNumber, "com_number"},
    {PortChoice::Kind::Device, "device"},
    {PortChoice::Kind::Selector, "selector"},
};
constexpr NamedValue<PortSelector::Kind> SelectorKinds[] = {
    {PortSelector::Kind::UsbId, "usb_id"},
    {PortSelector::Kind::SerialNumber, "serial_number"},
};
constexpr NamedValue<ResetPulse::Line> ResetLines[] = {
    {ResetPulse::Line::None, "none"},
    {ResetPulse::Line::Dtr, "dtr"},
    {ResetPulse::Line::Rts, "rts"},
    {ResetPulse::Line::DtrInverted, "dtr_inverted"},
    {ResetPulse::Line::RtsInverted, "rts_inverted"},
};
constexpr NamedValue<DownloadMode> Modes[] = {
    {DownloadMode::Jump, "jump"},
    {DownloadMode::Wait, "wait"},
};
constexpr NamedValue<OnError> OnErrors[] = {
    {OnError::Ask, "ask"},
    {OnError::Continue, "continue"},
    {OnError::Stop, "stop"},
};
constexpr NamedValue<MemoryKind> Memories[] = {
    {MemoryKind::Eeprom, "eeprom"},
    {MemoryKind::Flash, "flash"},
};
constexpr NamedValue<SerialNumberFormat::Kind> FormatKinds[] = {
    {SerialNumberFormat::Kind::U16Le, "u16le"},
    {SerialNumberFormat::Kind::U32Le, "u32le"},
    {SerialNumberFormat::Kind::U32Be, "u32be"},
    {SerialNumberFormat::Kind::U64Le, "u64le"},
    {SerialNumberFormat::Kind::AsciiDecimal, "ascii_decimal"},
    {SerialNumberFormat::Kind::AsciiHex, "ascii_hex"},
};
constexpr NamedValue<StoreLocation::Kind> StoreKinds[] = {
    {StoreLocation::Kind::Sqlite, "sqlite"},
    {StoreLocation::Kind::Postgresql, "postgresql"},
};

// Takes the table as an array so that its length is deduced and passed on as a span.
template <typename E, std::size_t N>
QString word(const NamedValue<E> (&names)[N], E value)
{
    return nameOf(std::span<const NamedValue<E>>(names), value);
}

// An empty optional becomes a default QJsonValue, which is null; the reader tests each such field
// with isNull before reading it.
template <typename T>
QJsonValue orNull(const std::optional<T> &value)
{
    return value ? QJsonValue(*value) : QJsonValue();
}

// An overload for quint32 that widens the value to qint64, so an address above int's range, such
// as 0x80000000, is written as the same positive number; as a non-template it is chosen over the
// template for this type.
QJsonValue orNull(const std::optional<quint32> &value)
{
    return value ? QJsonValue(qint64(*value)) : QJsonValue();
}

// ---- The job into JSON, a part at a time.

// Each of the sixteen settings under its control's name, as the table
// describes it: a text or a number.
QJsonObject settingsJson(const Settings &settings)
{
    QJsonObject object;
    // One key per row of the setting table: a row with a text member is written as a string,
    // otherwise its number member as a number. readSettings walks the same table, so the keys and
    // types match.
    for (const SettingRow &row : settingTable()) {
        const QString key = QLatin1String(row.control);
        object.insert(key, row.text ? QJsonValue(settings.*row.text) : QJsonValue(settings.*row.number));
    }
    return object;
}

QJsonObject portJson(const PortChoice &port)
{
    // Stays null when the choice has no selector; readPort then skips the selector object.
    QJsonValue selector;
    if (port.selector) {
        selector = QJsonObject{{QStringLiteral("kind"), word(SelectorKinds, port.selector->kind)},
                               {QStringLiteral("vendor_id"), port.selector->vendorId},
                               {QStringLiteral("product_id"), port.selector->productId},
                               {QStringLiteral("serial_number"), port.selector->serialNumber},
                               {QStringLiteral("text"), port.selector->text}};
    }
    // Every field is written whatever the kind, a Com number choice's device included, because the
    // reader requires each key.
    return {{QStringLiteral("kind"), word(PortKinds, port.kind)},
            {QStringLiteral("com_number"), port.comNumber},
            {QStringLiteral("device"), port.device},
            {QStringLiteral("selector"), selector},
            {QStringLiteral("shown_as"), port.shownAs}};
}

QJsonObject lineJson(const LinePlan &line)
{
    return {{QStringLiteral("baud_rate"), line.baudRate},
            {QStringLiteral("reset"), QJsonObject{{QStringLiteral("line"), word(ResetLines, line.pulse.line)},
                                                  {QStringLiteral("ms"), line.pulse.ms}}},
            {QStringLiteral("verbose"), line.verbose}};
}

QJsonArray filesJson(const QList<FileRead> &files)
{
    QJsonArray array;
    for (const FileRead &file : files) {
        // Base64 is ASCII, so fromLatin1 keeps it exactly; the hash is carried as it stands and is
        // not computed again here.
        array.append(QJsonObject{{QStringLiteral("memory"), word(Memories, file.memory)},
                                 {QStringLiteral("path"), file.path},
                                 {QStringLiteral("content"), QString::fromLatin1(file.content.toBase64())},
                                 {QStringLiteral("sha256"), file.sha256}});
    }
    return array;
}

QJsonValue storeJson(const std::optional<StoreLocation> &store)
{
    if (!store)
        return {};
    // The parameters become an array of two-string arrays in their stored order, e.g.
    // [["host","db1"],["port","5432"]]; readStore turns each pair back.
    QJsonArray parameters;
    for (const auto &[keyword, value] : store->parameters)
        parameters.append(QJsonArray{keyword, value});
    return QJsonObject{{QStringLiteral("kind"), word(StoreKinds, store->kind)},
                       {QStringLiteral("path"), store->path},
                       {QStringLiteral("parameters"), parameters},
                       {QStringLiteral("shown_name"), store->shownName}};
}

QJsonValue serialNumberJson(const std::optional<SerialNumberPlan> &plan)
{
    if (!plan)
        return {};
    return QJsonObject{{QStringLiteral("memory"), word(Memories, plan->memory)},
                       {QStringLiteral("address"), qint64(plan->address)},
                       {QStringLiteral("format"), QJsonObject{{QStringLiteral("kind"), word(FormatKinds, plan->format.kind)},
                                                             {QStringLiteral("width"), plan->format.width}}},
                       {QStringLiteral("start"), orNull(plan->start)}};
}

QJsonValue monitorJson(const std::optional<MonitorPlan> &plan)
{
    if (!plan)
        return {};
    return QJsonObject{{QStringLiteral("baud_rate"), orNull(plan->baudRate)},
                       {QStringLiteral("timestamps"), plan->timestamps},
                       {QStringLiteral("alone"), plan->alone}};
}

// ---- The job out of JSON, a part at a time; faults gather in fields.

using Object = JsonFields::Object;

// Deduces the table's length, so callers pass the array itself.
template <typename E, std::size_t N>
E readWord(JsonFields &fields, const Object &in, const QString &key, const NamedValue<E> (&names)[N])
{
    return fields.word(in, key, std::span<const NamedValue<E>>(names));
}

Settings readSettings(JsonFields &fields, const Object &in)
{
    Settings settings;
    // Mirrors settingsJson over the same table; a number row is read within int's range, so the
    // cast to int is exact.
    for (const SettingRow &row : settingTable()) {
        const QString key = QLatin1String(row.control);
        if (row.text)
            settings.*row.text = fields.text(in, key);
        else
            settings.*row.number = int(fields.integer(in, key, IntLowest, IntHighest));
    }
    return settings;
}

PortChoice readPort(JsonFields &fields, const Object &in)
{
    PortChoice port;
    port.kind = readWord(fields, in, QStringLiteral("kind"), PortKinds);
    port.comNumber = int(fields.integer(in, QStringLiteral("com_number"), IntLowest, IntHighest));
    port.device = fields.text(in, QStringLiteral("device"));
    port.shownAs = fields.text(in, QStringLiteral("shown_as"));
    // A null selector leaves the optional empty. A missing key is a fault and also reads as null,
    // so the early return is taken and the fault stands.
    if (fields.isNull(in, QStringLiteral("selector")))
        return port;
    const Object selector = fields.object(in, QStringLiteral("selector"));
    PortSelector &read = port.selector.emplace();
    read.kind = readWord(fields, selector, QStringLiteral("kind"), SelectorKinds);
    // The range 0 to 0xffff makes the quint16 cast exact; 65536 is a fault named
    // port.selector.vendor_id.
    read.vendorId = quint16(fields.integer(selector, QStringLiteral("vendor_id"), 0, 0xffff));
    read.productId = quint16(fields.integer(selector, QStringLiteral("product_id"), 0, 0xffff));
    read.serialNumber = fields.text(selector, QStringLiteral("serial_number"));
    read.text = fields.text(selector, QStringLiteral("text"));
    return port;
}

LinePlan readLine(JsonFields &fields, const Object &in)
{
    LinePlan line;
    line.baudRate = int(fields.integer(in, QStringLiteral("baud_rate"), IntLowest, IntHighest));
    // A reset object that is missing or of the wrong type records the fault, and the reads inside
    // it then give empty values.
    const Object reset = fields.object(in, QStringLiteral("reset"));
    line.pulse.line = readWord(fields, reset, QStringLiteral("line"), ResetLines);
    line.pulse.ms = int(fields.integer(reset, QStringLiteral("ms"), IntLowest, IntHighest));
    line.verbose = fields.boolean(in, QStringLiteral("verbose"));
    return line;
}

FilePlan readFilePlan(JsonFields &fields, const Object &in)
{
    FilePlan plan;
    plan.check = fields.boolean(in, QStringLiteral("check"));
    // Null leaves recordBytes empty; any int is accepted, with no test of its size here.
    if (!fields.isNull(in, QStringLiteral("record_bytes")))
        plan.recordBytes = int(fields.integer(in, QStringLiteral("record_bytes"), IntLowest, IntHighest));
    if (!fields.isNull(in, QStringLiteral("flash_address")))
        plan.flashAddress = quint32(fields.integer(in, QStringLiteral("flash_address"), 0, 0xffffffff));
    return plan;
}

QList<FileRead> readFiles(JsonFields &fields, const Object &in)
{
    QList<FileRead> files;
    // Each entry comes with the path files[i], so a fault inside names it, e.g. files[2].sha256:
    // missing.
    for (const Object &entry : fields.objects(in, QStringLiteral("files"))) {
        FileRead file;
        file.memory = readWord(fields, entry, QStringLiteral("memory"), Memories);
        file.path = fields.text(entry, QStringLiteral("path"));
        file.content = fields.bytes(entry, QStringLiteral("content"));
        file.sha256 = fields.text(entry, QStringLiteral("sha256"));
        files.append(std::move(file));
    }
    return files;
}

OutputPlan readOutput(JsonFields &fields, const Object &in)
{
    // A braced initializer runs left to right, so the fields are read, and a first fault is found,
    // in the order written here.
    return {.json = fields.boolean(in, QStringLiteral("json")),
            .quiet = fields.boolean(in, QStringLiteral("quiet")),
            .logFile = fields.text(in, QStringLiteral("log_file")),
            .traceFile = fields.text(in, QStringLiteral("trace_file"))};
}

std::optional<StoreLocation> readStore(JsonFields &fields, const Object &in)
{
    if (fields.isNull(in, QStringLiteral("store")))
        return std::nullopt;
    const Object object = fields.object(in, QStringLiteral("store"));
    StoreLocation store;
    store.kind = readWord(fields, object, QStringLiteral("kind"), StoreKinds);
    store.path = fields.text(object, QStringLiteral("path"));
    store.shownName = fields.text(object, QStringLiteral("shown_name"));
    // The parameters are read from the raw object: a value that is missing or not an array records
    // a fault and reads as empty, so the loop does not run. fail keeps only the first fault, so a
    // store object that was already faulty is not renamed by this one.
    const QJsonArray parameters = object.object.value(QStringLiteral("parameters")).toArray();
    if (!object.object.value(QStringLiteral("parameters")).isArray())
        fields.fail(object, QStringLiteral("parameters"), QStringLiteral("not an array"));
    for (const QJsonValue &parameter : parameters) {
        const QJsonArray pair = parameter.toArray();
        // A pair that is not two strings records a fault; whatever is appended then does not
        // matter, because the decode is refused.
        if (pair.size() != 2 || !pair.at(0).isString() || !pair.at(1).isString())
            fields.fail(object, QStringLiteral("parameters"), QStringLiteral("not pairs of strings"));
        store.parameters.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return store;
}

RecordPlan readRecords(JsonFields &fields, const Object &in)
{
    RecordPlan plan;
    plan.store = readStore(fields, in);
    plan.stationName = fields.text(in, QStringLiteral("station_name"));
    plan.operatorName = fields.text(in, QStringLiteral("operator_name"));
    return plan;
}

std::optional<SerialNumberPlan> readSerialNumber(JsonFields &fields, const Object &in)
{
    if (fields.isNull(in, QStringLiteral("serial_number")))
        return std::nullopt;
    const Object object = fields.object(in, QStringLiteral("serial_number"));
    SerialNumberPlan plan;
    plan.memory = readWord(fields, object, QStringLiteral("memory"), Memories);
    // The address's range is that of quint32; the width below is any int, with no test of its
    // value here.
    plan.address = quint32(fields.integer(object, QStringLiteral("address"), 0, 0xffffffff));
    const Object format = fields.object(object, QStringLiteral("format"));
    plan.format.kind = readWord(fields, format, QStringLiteral("kind"), FormatKinds);
    plan.format.width = int(fields.integer(format, QStringLiteral("width"), IntLowest, IntHighest));
    // Null leaves start empty; a number is taken over the whole qint64 range.
    if (!fields.isNull(object, QStringLiteral("start"))) {
        plan.start = fields.integer(object, QStringLiteral("start"), std::numeric_limits<qint64>::min(),
                                    std::numeric_limits<qint64>::max());
    }
    return plan;
}

std::optional<MonitorPlan> readMonitor(JsonFields &fields, const Object &in)
{
    if (fields.isNull(in, QStringLiteral("monitor")))
        return std::nullopt;
    const Object object = fields.object(in, QStringLiteral("monitor"));
    MonitorPlan plan;
    if (!fields.isNull(object, QStringLiteral("baud_rate")))
        plan.baudRate = int(fields.integer(object, QStringLiteral("baud_rate"), IntLowest, IntHighest));
    plan.timestamps = fields.boolean(object, QStringLiteral("timestamps"));
    plan.alone = fields.boolean(object, QStringLiteral("alone"));
    return plan;
}

// Reads the parts in a fixed order; since only the first fault is kept, the one reported is the
// earliest in this order, e.g. a bad port.kind is named even when mode is wrong too.
FlashJob readJob(JsonFields &fields, const Object &root)
{
    FlashJob job;
    job.settings = readSettings(fields, fields.object(root, QStringLiteral("settings")));
    job.port = readPort(fields, fields.object(root, QStringLiteral("port")));
    job.line = readLine(fields, fields.object(root, QStringLiteral("line")));
    job.mode = readWord(fields, root, QStringLiteral("mode"), Modes);
    job.onError = readWord(fields, root, QStringLiteral("on_error"), OnErrors);
    job.filePlan = readFilePlan(fields, fields.object(root, QStringLiteral("file_plan")));
    // objects() takes the parent and the key, so the files are read from the root.
    job.files = readFiles(fields, root);
    job.output = readOutput(fields, fields.object(root, QStringLiteral("output")));
    // Any number is taken, a fraction included, since number() has no range; null leaves the
    // timeout empty.
    if (!fields.isNull(root, QStringLiteral("timeout_seconds")))
        job.timeoutSeconds = fields.number(root, QStringLiteral("timeout_seconds"));
    job.quickEnd = fields.boolean(root, QStringLiteral("quick_end"));
    job.records = readRecords(fields, fields.object(root, QStringLiteral("records")));
    // These two take the root because each tests its own key for null before reading it as an
    // object.
    job.serialNumber = readSerialNumber(fields, root);
    job.monitor = readMonitor(fields, root);
    return job;
}

} // namespace

// QJsonObject keeps its keys sorted, so the text's field order is alphabetical rather than as
// listed; the reader looks each key up by name, so the order does not matter.
QByteArray encodeFlashJob(const FlashJob &job)
{
    const QJsonObject output{{QStringLiteral("json"), job.output.json},
                             {QStringLiteral("quiet"), job.output.quiet},
                             {QStringLiteral("log_file"), job.output.logFile},
                             {QStringLiteral("trace_file"), job.output.traceFile}};
    const QJsonObject filePlan{{QStringLiteral("check"), job.filePlan.check},
                               {QStringLiteral("record_bytes"), orNull(job.filePlan.recordBytes)},
                               {QStringLiteral("flash_address"), orNull(job.filePlan.flashAddress)}};
    const QJsonObject records{{QStringLiteral("store"), storeJson(job.records.store)},
                              {QStringLiteral("station_name"), job.records.stationName},
                              {QStringLiteral("operator_name"), job.records.operatorName}};
    const QJsonObject object{{VersionKey, FlashJobFormatVersion},
                             {QStringLiteral("settings"), settingsJson(job.settings)},
                             {QStringLiteral("port"), portJson(job.port)},
                             {QStringLiteral("line"), lineJson(job.line)},
                             {QStringLiteral("mode"), word(Modes, job.mode)},
                             {QStringLiteral("on_error"), word(OnErrors, job.onError)},
                             {QStringLiteral("file_plan"), filePlan},
                             {QStringLiteral("files"), filesJson(job.files)},
                             {QStringLiteral("output"), output},
                             {QStringLiteral("timeout_seconds"), orNull(job.timeoutSeconds)},
                             {QStringLiteral("quick_end"), job.quickEnd},
                             {QStringLiteral("records"), records},
                             {QStringLiteral("serial_number"), serialNumberJson(job.serialNumber)},
                             {QStringLiteral("monitor"), monitorJson(job.monitor)}};
    // Compact: the whole job is one line with no whitespace between tokens.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<FlashJob> decodeFlashJob(const QByteArray &bytes, QString *problem)
{
    // Empty or whitespace-only input gets its own message rather than a parser error.
    if (bytes.trimmed().isEmpty()) {
        *problem = QStringLiteral("not a flash job: nothing was given");
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A failed parse gives a null document, so it lands here too and reports the parser's own
    // message; valid JSON that is not an object, an array say, is reported as not a JSON object.
    if (!document.isObject()) {
        *problem = QStringLiteral("not a flash job: ")
            + (error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not a JSON object"));
        return std::nullopt;
    }
    const QJsonValue version = document.object().value(VersionKey);
    // The version must be a JSON number; a string "1" counts as no version.
    if (!version.isDouble()) {
        *problem = QStringLiteral("not a flash job: no format version");
        return std::nullopt;
    }
    // Compared as a double, so 1.0 is accepted and 2 or 1.5 is refused with both versions named.
    if (version.toDouble() != FlashJobFormatVersion) {
        *problem = QStringLiteral("a flash job of format version %1; this program reads version %2")
                       .arg(version.toDouble())
                       .arg(FlashJobFormatVersion);
        return std::nullopt;
    }
    JsonFields fields;
    // The root has an empty path, so top-level faults name only the key, e.g. mode: missing.
    FlashJob job = readJob(fields, {document.object(), {}});
    // The one test after every read: the first field's fault is reported here, prefixed.
    if (!fields.ok()) {
        *problem = QStringLiteral("a malformed flash job: ") + fields.problem();
        return std::nullopt;
    }
    return job;
}
