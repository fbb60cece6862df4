/*
 * Implements SerialPort over a Private that owns the link, the shared device control and the
 * latency tuning. Opening resolves the chosen path, opens the link, lowers latency and sends the
 * reset pulse. If those later steps fail, latency is restored and the link closed. Reads pull
 * bytes through take(), which feeds the tap once per new chunk. setDeviceControl rebuilds control,
 * link and tuning together, so all three always use one control.
 */
#include "platform/serial_port.h"

#include "platform/device_path.h"
#include "platform/failure.h"
#include "platform/latency_tuning.h"
#include "platform/serial_device_control.h"

#include <utility>

struct SerialPort::Private
{
    SerialDevice chosen;
    std::shared_ptr<SerialDeviceControl> control = SerialDeviceControl::system();
    // This is declared after control because its initializer uses control; member order decides
    // initialization order.
    std::unique_ptr<SerialLink> link = SerialLink::create(control);
    LatencyTuning latency{control};
    LineSettings settings;
    QString device;
    // Received bytes taken from the link but not handed out yet.
    QByteArray received;
    Tap tap;
    ResetPulse reset;
    Notes notes;

    QString portName() const
    {
        if (device.isEmpty() || device == chosen.name)
            return chosen.name;
        return QStringLiteral("%1 (%2)").arg(chosen.name, device);
    }

    void note(const QString &text) const
    {
        // Empty text is dropped, so the empty result of sendResetPulse for no pulse adds no note.
        if (notes && !text.isEmpty())
            notes(QStringLiteral("%1: %2").arg(portName(), text));
    }

    LatencyTuning::Notes noteTo() const
    {
        return [this](const QString &text) { note(text); };
    }

    // A link that lost its device says why itself.
    void requireOpen() const
    {
        if (!link->isOpen() && link->lostReason().isEmpty())
            throw Failure(Failure::Cause::Device, QStringLiteral("%1: port not open").arg(portName()));
    }

    // Everything received so far joins `received`; the tap sees what is new.
    void take()
    {
        const QByteArray fresh = link->read();
        if (fresh.isEmpty())
            return;
        received += fresh;
        // The tap sees each chunk once, when it moves from the link into received, not when read()
        // hands it out.
        if (tap)
            tap(false, fresh);
    }

    void open()
    {
        if (link->isOpen())
            return;
        // What a vanished device had changed went with it.
        latency.forget();
        received.clear();
        // device changes even when opening then fails, and deviceName() reports that attempt
        // afterwards.
        device = chosen.path;
        if (device.isEmpty())
            throw Failure(Failure::Cause::Device, QStringLiteral("%1: no serial device for this port").arg(chosen.name));
        const QString named = device;
        device = resolvedDevice(named);
        if (device != named)
            note(QStringLiteral("%1 is the device %2").arg(named, device));
        link->open(device, settings, portName());
        // Only a Failure from lowering latency or the reset pulse is caught. Latency is restored
        // and the link closed before rethrowing, so a failed opening leaves the port closed.
        try {
            latency.lower(link->descriptor(), device, noteTo());
            note(sendResetPulse(*link, reset, [this](int ms) { control->pause(ms); }, portName()));
        } catch (const Failure &) {
            latency.restore(link->descriptor(), noteTo());
            link->close();
            throw;
        }
    }

    void close()
    {
        received.clear();
        // Latency is restored only through a live descriptor. After the device vanished, the
        // record is just forgotten.
        if (link->isOpen())
            latency.restore(link->descriptor(), noteTo());
        else
            latency.forget();
        link->close();
    }
};


SerialPort::SerialPort()
    : d(std::make_unique<Private>())
{
}

SerialPort::~SerialPort()
{
    // Notes are cleared first, so restoring latency during destruction reports nothing.
    d->notes = nullptr;
    if (d->link->isOpen())
        d->latency.restore(d->link->descriptor(), d->noteTo());
}

void SerialPort::setDevice(const SerialDevice &device)
{
    d->chosen = device;
}

void SerialPort::setSettings(const LineSettings &settings)
{
    if (settings.baudRate < 1)
        throw Failure(QStringLiteral("%1: no such rate %2 (rates are 1 bit per second and more)")
                          .arg(d->portName())
                          .arg(settings.baudRate));
    // apply() throws when the device refuses, so the stored settings change only after the open
    // device took them.
    if (d->link->isOpen())
        d->link->apply(settings);
    d->settings = settings;
}

LineSettings SerialPort::settings() const
{
    return d->settings;
}

void SerialPort::open()
{
    try {
        d->open();
    } catch (const Failure &failure) {
        // A user who gave a number may not know which device it is: say so
        // where the device is to blame.
        const QString &explained = d->chosen.explanation;
        // Only Device failures get the explanation. It follows an existing hint after a space, or
        // else becomes the hint.
        if (explained.isEmpty() || failure.cause() != Failure::Cause::Device)
            throw;
        throw Failure(failure.cause(), failure.reason(),
                      failure.hint().isEmpty() ? explained : failure.hint() + u' ' + explained);
    }
}

void SerialPort::close()
{
    d->close();
}

bool SerialPort::isOpen() const
{
    return d->link->isOpen();
}

qint64 SerialPort::bytesWaiting()
{
    d->requireOpen();
    d->take();
    return d->received.size();
}

QByteArray SerialPort::read()
{
    d->requireOpen();
    d->take();
    return std::exchange(d->received, QByteArray());
}

void SerialPort::write(const QByteArray &bytes)
{
    d->requireOpen();
    if (d->tap && !bytes.isEmpty())
        d->tap(true, bytes);
    d->link->write(bytes);
}

bool SerialPort::waitForInput(int timeoutMs)
{
    d->requireOpen();
    // What the link has gathered is handed on (and tapped) by the next
    // read, which then need not ask the device again.
    return d->link->waitForInput(d->received.isEmpty() ? qMax(timeoutMs, 0) : 0) || !d->received.isEmpty();
}

QString SerialPort::deviceName() const
{
    return d->device;
}

void SerialPort::setTap(Tap tap)
{
    d->tap = std::move(tap);
}

void SerialPort::setDeviceControl(std::shared_ptr<SerialDeviceControl> control)
{
    // Closing first restores latency through the old control before it is replaced.
    d->close();
    // A null control falls back to the system's own.
    d->control = control ? std::move(control) : std::shared_ptr<SerialDeviceControl>(SerialDeviceControl::system());
    d->link = SerialLink::create(d->control);
    d->latency = LatencyTuning(d->control);
}

void SerialPort::setResetPulse(ResetLine line, int ms)
{
    d->reset = ResetPulse{line, qMax(ms, 0)};
}

void SerialPort::setNotes(Notes notes)
{
    d->notes = std::move(notes);
}

QString SerialPort::shownName() const
{
    return d->portName();
}
