#include "host_modes.h"

#include "bare_loop.h"
#include "download/download_run.h"
#include "download/download_texts.h"
#include "download/serial_target_line.h"
#include "platform/clock.h"
#include "platform/serial_port.h"
#include "support/headless_host.h"
#include "support/scripted_prompt.h"
#include "support/scripted_services.h"
#include "ui/form1.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

#include <cstring>

namespace {

const QStringList HostNames = {QStringLiteral("bare"), QStringLiteral("headless"), QStringLiteral("window"),
                               QStringLiteral("cli")};

// The reference: the same exchange with nothing but write, poll and read on
// the raw device.
int bareHost(const HostRunArguments &arguments)
{
    QFile file(arguments.flash);
    if (!file.open(QIODevice::ReadOnly))
        return 6;
    QList<QByteArray> records;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            records << line.trimmed();

    BareLoop loop(arguments.port);
    if (!loop.isOpen())
        return 5;
    if (!loop.send("@&$") || !loop.readAnswer(1000))
        return 3;
    return loop.sendRecords(records) ? 0 : 2;
}

// The engine with the tests' headless host, as the benchmark drove it before
// the hosts were measured one by one.
int headlessHost(const HostRunArguments &arguments)
{
    ScriptedPrompt prompt;
    HeadlessHost host(prompt);
    host.settings.applicationFile = arguments.flash;
    const QString device = arguments.port;
    host.devices = [device](int) { return device; };
    SerialPort port;
    SerialTargetLine line(port);
    SystemClock clock;
    DownloadRun download(host.runSettings, host, host, line, clock);
    return download.run(DownloadMode::Jump) == DownloadOutcome::Success ? 0 : 1;
}

// The engine in the real window on the offscreen platform: Com 1 is the
// pseudo-terminal, the file name goes into its field and the download runs
// inside the click of "Jump to Bootloader then Download", as a user's does.
int windowHost(const HostRunArguments &arguments)
{
    ScriptedServices services;
    if (!QFile::link(arguments.port, services.folder.filePath(QStringLiteral("com1"))))
        return 5;
    Form1 window(services.services());
    window.StartUp();
    services.prompt.boxes.clear(); // the load failure of a first start
    window.Text1->setText(arguments.flash);
    window.Command2->click();
    const QStringList texts = services.prompt.texts();
    return texts == QStringList{DownloadTexts::FlashSuccess} ? 0 : 1;
}

} // namespace

QString hostName(HostKind kind)
{
    return HostNames.at(int(kind));
}

bool parseHostRun(int argc, char **argv, HostRunArguments *arguments)
{
    bool host = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString value = QString::fromLocal8Bit(argv[i + 1]);
        if (std::strcmp(argv[i], "--host") == 0) {
            const qsizetype index = HostNames.indexOf(value);
            if (index < 0 || index == int(HostKind::Cli))
                return false;
            arguments->kind = HostKind(index);
            host = true;
        } else if (std::strcmp(argv[i], "--port") == 0) {
            arguments->port = value;
        } else if (std::strcmp(argv[i], "--flash") == 0) {
            arguments->flash = value;
        }
    }
    return host && !arguments->port.isEmpty() && !arguments->flash.isEmpty();
}

int runHost(const HostRunArguments &arguments)
{
    switch (arguments.kind) {
    case HostKind::Bare:
        return bareHost(arguments);
    case HostKind::Headless:
        return headlessHost(arguments);
    case HostKind::Window:
        return windowHost(arguments);
    case HostKind::Cli:
        break;
    }
    return 64;
}
