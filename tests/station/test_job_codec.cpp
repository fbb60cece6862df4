// A board's job as the one value its process receives: every field comes
// back as it went, the files' bytes and names that are not UTF-8 included,
// and a value that is not a job of this format is refused with the reason.

#include "station/job_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>
#include <limits>

namespace {

// Every byte value, for a file's content.
QByteArray allBytes()
{
    // Collects the 256 byte values 0 through 255, NUL and the bytes above 0x7f included, so the
    // round trip shows that a file's content is carried byte for byte and never read as text.
    QByteArray bytes;
    // For i from 128 up, char(i) is negative where char is signed, but the byte it appends is
    // still i, so the array ends with 0xff.
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// A name with a byte that is not UTF-8 (0xff), as platform/file_name.h
// keeps it, and letters beyond ASCII.
QString oddName(const QString &base)
{
    // QChar(0xdcff) is a lone low surrogate: no UTF-8 sequence encodes it, so a name holding it
    // comes back equal only if the codec carries it some other way than plain UTF-8 text.
    return base + QStringLiteral("-\u00e9t\u00e9-") + QChar(0xdcff) + QStringLiteral(".hex");
}

// Fills every part of a job, several with values an encoding easily mangles: a product id at the
// 16-bit top (0xffff), addresses near the 32-bit top, a fractional timeout, a near-maximal 64-bit
// start, texts with control, quote and backslash characters, and two files of different memories.
FlashJob everyFieldSet()
{
    FlashJob job;
    job.settings.comPortIndex = 5;
    job.settings.baudRateIndex = 9;
    job.settings.applicationFile = oddName(QStringLiteral("/work/app"));
    job.settings.eepromFile = QStringLiteral("/work/data.eep");
    // A control character, a double quote and a backslash: each must be escaped in JSON and come
    // back as the same three characters.
    job.settings.bootloaderReadyChar = QStringLiteral("\x01\"\\");
    job.settings.eepromCheck = 1;
    job.settings.flashCheck = 2;
    job.port.kind = PortChoice::Kind::Selector;
    job.port.comNumber = 7;
    job.port.device = QStringLiteral("/dev/ttyUSB3");
    job.port.selector = PortSelector{.kind = PortSelector::Kind::SerialNumber,
                                     .vendorId = 0x0403,
                                     .productId = 0xffff,
                                     .serialNumber = QStringLiteral("A50285BI"),
                                     .text = QStringLiteral("serial:A50285BI")};
    job.port.shownAs = QStringLiteral("Com 1 (/dev/ttyUSB3)");
    job.line = {.baudRate = 1000000, .pulse = {.line = ResetPulse::Line::RtsInverted, .ms = 250}, .verbose = true};
    job.mode = DownloadMode::Wait;
    job.onError = OnError::Continue;
    job.filePlan = {.check = false, .recordBytes = 32, .flashAddress = 0xfffffff0};
    job.files = {{.memory = MemoryKind::Eeprom, .path = QStringLiteral("/work/data.eep"), .content = allBytes(),
                  .sha256 = QStringLiteral("ab12")},
                 {.memory = MemoryKind::Flash, .path = oddName(QStringLiteral("/work/app")),
                  .content = QByteArray(":00000001FF\r\n"), .sha256 = QStringLiteral("cd34")}};
    job.output = {.json = true, .quiet = true, .logFile = QStringLiteral("/work/st.jsonl"),
                  .traceFile = oddName(QStringLiteral("/work/trace")) + QStringLiteral(".2")};
    // 2.1 has no exact binary form; QCOMPARE on doubles is a fuzzy compare, so this checks that
    // the fraction is kept and not cut to a whole number.
    job.timeoutSeconds = 2.1;
    job.quickEnd = false;
    StoreLocation store;
    store.kind = StoreLocation::Kind::Postgresql;
    // The path is set though the store is of the Postgresql kind, and compareJobs still checks it,
    // so the codec carries the path whatever the kind.
    store.path = QStringLiteral("unused");
    store.parameters = {{QStringLiteral("host"), QStringLiteral("/tmp/pg")}, {QStringLiteral("dbname"), QStringLiteral("boards")}};
    store.shownName = QStringLiteral("postgresql:///boards?host=/tmp/pg");
    job.records = {.store = store, .stationName = QStringLiteral("bench 4"), .operatorName = QStringLiteral("J\u00f6rg")};
    // The start value 9223372036854775806 lies beyond 2^53; doubles just below 2^63 are 1024
    // apart, so the value comes back equal only if the codec keeps it as an exact integer.
    job.serialNumber = SerialNumberPlan{.memory = MemoryKind::Flash,
                                        .address = 0xffffff00,
                                        .format = {.kind = SerialNumberFormat::Kind::AsciiHex, .width = 12},
                                        .start = std::numeric_limits<qint64>::max() - 1};
    job.monitor = MonitorPlan{.baudRate = 9600, .timestamps = true, .alone = true};
    return job;
}

// A job whose optionals are empty; the store is cleared by hand, and the refused row that drops
// "monitor" shows that an empty optional still has to be written as a present key.
FlashJob everyOptionalEmpty()
{
    FlashJob job;
    job.port.kind = PortChoice::Kind::ComNumber;
    job.port.comNumber = 3;
    job.records.store = std::nullopt;
    return job;
}

// Field by field, so that a field the codec drops is named.
void compareJobs(const FlashJob &got, const FlashJob &expected)
{
    // The settings are compared through their own ==, so a mismatch there reports only that the
    // settings differ, not which field.
    QVERIFY(got.settings == expected.settings);
    QCOMPARE(got.port.kind, expected.port.kind);
    QCOMPARE(got.port.comNumber, expected.port.comNumber);
    QCOMPARE(got.port.device, expected.port.device);
    QCOMPARE(got.port.shownAs, expected.port.shownAs);
    // QCOMPARE returns from the function when it fails, so the dereferences of got's optional
    // below are only reached when got has a value too; the same holds for the store, serial number
    // and monitor checks.
    QCOMPARE(got.port.selector.has_value(), expected.port.selector.has_value());
    if (expected.port.selector) {
        QCOMPARE(got.port.selector->kind, expected.port.selector->kind);
        QCOMPARE(got.port.selector->vendorId, expected.port.selector->vendorId);
        QCOMPARE(got.port.selector->productId, expected.port.selector->productId);
        QCOMPARE(got.port.selector->serialNumber, expected.port.selector->serialNumber);
        QCOMPARE(got.port.selector->text, expected.port.selector->text);
    }
    QCOMPARE(got.line.baudRate, expected.line.baudRate);
    QCOMPARE(got.line.pulse.line, expected.line.pulse.line);
    QCOMPARE(got.line.pulse.ms, expected.line.pulse.ms);
    QCOMPARE(got.line.verbose, expected.line.verbose);
    QCOMPARE(got.mode, expected.mode);
    QCOMPARE(got.onError, expected.onError);
    QCOMPARE(got.filePlan.check, expected.filePlan.check);
    QCOMPARE(got.filePlan.recordBytes, expected.filePlan.recordBytes);
    QCOMPARE(got.filePlan.flashAddress, expected.filePlan.flashAddress);
    // Because a failed size check returns at once, the loop's got.files.at(i) stays in range.
    QCOMPARE(got.files.size(), expected.files.size());
    for (qsizetype i = 0; i < expected.files.size(); ++i) {
        QCOMPARE(got.files.at(i).memory, expected.files.at(i).memory);
        QCOMPARE(got.files.at(i).path, expected.files.at(i).path);
        QCOMPARE(got.files.at(i).content, expected.files.at(i).content);
        QCOMPARE(got.files.at(i).sha256, expected.files.at(i).sha256);
    }
    QCOMPARE(got.output.json, expected.output.json);
    QCOMPARE(got.output.quiet, expected.output.quiet);
    QCOMPARE(got.output.logFile, expected.output.logFile);
    QCOMPARE(got.output.traceFile, expected.output.traceFile);
    QCOMPARE(got.timeoutSeconds, expected.timeoutSeconds);
    QCOMPARE(got.quickEnd, expected.quickEnd);
    QCOMPARE(got.records.stationName, expected.records.stationName);
    QCOMPARE(got.records.operatorName, expected.records.operatorName);
    QCOMPARE(got.records.store.has_value(), expected.records.store.has_value());
    if (expected.records.store) {
        QCOMPARE(got.records.store->kind, expected.records.store->kind);
        QCOMPARE(got.records.store->path, expected.records.store->path);
        QCOMPARE(got.records.store->parameters, expected.records.store->parameters);
        QCOMPARE(got.records.store->shownName, expected.records.store->shownName);
    }
    QCOMPARE(got.serialNumber.has_value(), expected.serialNumber.has_value());
    if (expected.serialNumber) {
        QCOMPARE(got.serialNumber->memory, expected.serialNumber->memory);
        QCOMPARE(got.serialNumber->address, expected.serialNumber->address);
        QCOMPARE(got.serialNumber->format.kind, expected.serialNumber->format.kind);
        QCOMPARE(got.serialNumber->format.width, expected.serialNumber->format.width);
        QCOMPARE(got.serialNumber->start, expected.serialNumber->start);
    }
    QCOMPARE(got.monitor.has_value(), expected.monitor.has_value());
    if (expected.monitor) {
        QCOMPARE(got.monitor->baudRate, expected.monitor->baudRate);
        QCOMPARE(got.monitor->timestamps, expected.monitor->timestamps);
        QCOMPARE(got.monitor->alone, expected.monitor->alone);
    }
}

// A change to a sound job's JSON that makes it one to refuse.
using Change = std::function<void(QJsonObject &job)>;

// The object at a place of the job, changed.
Change inObject(const QString &key, const std::function<void(QJsonObject &)> &change)
{
    // QJsonObject::value gives a copy, so the inner object is changed and then inserted back under
    // its key; a missing key starts from an empty object, which the insert creates.
    return [key, change](QJsonObject &job) {
        QJsonObject inner = job.value(key).toObject();
        change(inner);
        job.insert(key, inner);
    };
}

Change firstFile(const std::function<void(QJsonObject &)> &change)
{
    return [change](QJsonObject &job) {
        // The same copy, change and write-back, one level deeper: the array out of the job, the
        // file out of the array.
        QJsonArray files = job.value(QStringLiteral("files")).toArray();
        QJsonObject file = files.at(0).toObject();
        change(file);
        files.replace(0, file);
        job.insert(QStringLiteral("files"), files);
    };
}

} // namespace

// Lets FlashJob and Change be columns of data-driven rows and fetched with QFETCH.
Q_DECLARE_METATYPE(FlashJob)
Q_DECLARE_METATYPE(Change)

class TestJobCodec : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data()
    {
        QTest::addColumn<FlashJob>("job");
        QTest::newRow("every field set") << everyFieldSet();
        QTest::newRow("every optional empty") << everyOptionalEmpty();
        // A default-constructed job must survive the trip as well, whatever its defaults are.
        QTest::newRow("the defaults") << FlashJob();
    }

    void roundTrip()
    {
        QFETCH(FlashJob, job);
        const QByteArray bytes = encodeFlashJob(job);
        // One compact line: nothing but the value on the pipe.
        QVERIFY(!bytes.contains('\n'));
        QString problem;
        const std::optional<FlashJob> decoded = decodeFlashJob(bytes, &problem);
        QVERIFY2(decoded, qPrintable(problem));
        compareJobs(*decoded, job);
    }

    void refused_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<QString>("problem");
        // Each helper returns a lambda that captures its key and value by value, so the change
        // stays valid after the row is built; inObject and firstFile apply it one level down.
        const auto set = [](const QString &key, const QJsonValue &value) {
            return [key, value](QJsonObject &object) { object.insert(key, value); };
        };
        const auto drop = [](const QString &key) { return [key](QJsonObject &object) { object.remove(key); }; };
        // The format version lives under "tarnwick_flash_job"; a version other than 1 and a
        // missing key give different reasons, and both are checked.
        QTest::newRow("a version to come") << Change(set("tarnwick_flash_job", 2))
                                           << "a flash job of format version 2; this program reads version 1";
        QTest::newRow("no version") << Change(drop("tarnwick_flash_job")) << "not a flash job: no format version";
        QTest::newRow("no port") << Change(drop("port")) << "a malformed flash job: port: missing";
        QTest::newRow("a port of no kind known")
            << inObject("port", set("kind", "modem")) << "a malformed flash job: port.kind: \"modem\" is none of its words";
        // The selector sits two levels deep, so the row writes its own lambda; 70000 is just above
        // 65535, the largest 16-bit value.
        QTest::newRow("a vendor id beyond 16 bits")
            << inObject("port", [](QJsonObject &port) {
                   QJsonObject selector = port.value("selector").toObject();
                   selector.insert("vendor_id", 70000);
                   port.insert("selector", selector);
               })
            << "a malformed flash job: port.selector.vendor_id: 70000 is not from 0 to 65535";
        // A fractional rate is refused, not rounded: whole-number fields reject 9600.5.
        QTest::newRow("a rate with a fraction")
            << inObject("line", set("baud_rate", 9600.5)) << "a malformed flash job: line.baud_rate: not a whole number";
        QTest::newRow("a setting missing")
            << inObject("settings", drop("Text4")) << "a malformed flash job: settings.Text4: missing";
        QTest::newRow("a file's bytes not Base64")
            << firstFile(set("content", "not*base64")) << "a malformed flash job: files[0].content: not Base64";
        QTest::newRow("a timeout as a text")
            << Change(set("timeout_seconds", "5")) << "a malformed flash job: timeout_seconds: not a number";
        // Dropping "monitor" is refused although the job's monitor is optional.
        QTest::newRow("an empty optional left out")
            << Change(drop("monitor")) << "a malformed flash job: monitor: missing";
        QTest::newRow("the store's parameters not pairs")
            << inObject("records", [](QJsonObject &records) {
                   QJsonObject store = records.value("store").toObject();
                   // A pair holding only its first string, so the parameters are not pairs of two
                   // strings.
                   store.insert("parameters", QJsonArray{QJsonArray{"host"}});
                   records.insert("store", store);
               })
            << "a malformed flash job: records.store.parameters: not pairs of strings";
    }

    void refused()
    {
        QFETCH(Change, change);
        QFETCH(QString, problem);
        // Starting from everyFieldSet means the selector, the store and the first file all exist
        // for the changes to reach.
        QJsonObject object = QJsonDocument::fromJson(encodeFlashJob(everyFieldSet())).object();
        QVERIFY(!object.isEmpty());
        change(object);
        QString why;
        QVERIFY(!decodeFlashJob(QJsonDocument(object).toJson(QJsonDocument::Compact), &why));
        // The whole reason is compared, including the dotted path such as port.selector.vendor_id
        // or files[0].content that names where the job went wrong.
        QCOMPARE(why, problem);
    }

    // What is not a job at all.
    void notAJob_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing") << QByteArray();
        // Dropping the last 10 bytes leaves JSON that does not parse; such input gets the "not a
        // flash job" reason, while a parsed job with a bad field gets "a malformed flash job".
        QTest::newRow("cut short") << encodeFlashJob(everyFieldSet()).chopped(10);
        QTest::newRow("an array") << QByteArray("[1]");
        QTest::newRow("a command line") << QByteArray("--port 1 --flash app.hex");
    }

    void notAJob()
    {
        QFETCH(QByteArray, bytes);
        QString why;
        QVERIFY(!decodeFlashJob(bytes, &why));
        // Only the prefix is fixed; the reason after it is left to the codec.
        QVERIFY2(why.startsWith(QLatin1String("not a flash job: ")), qPrintable(why));
    }
};

// Builds main around a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestJobCodec)
#include "test_job_codec.moc"
