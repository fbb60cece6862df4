#include "platform/device_path.h"
#include "platform/device_refusal.h"
#include "platform/failure.h"
#include "platform/serial_link_base.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>

#ifdef Q_OS_UNIX
#include <termios.h>
#endif

namespace {

QSerialPort::Parity parityOf(LineSettings::Parity parity)
{
    switch (parity) {
    case LineSettings::Parity::Even:
        return QSerialPort::EvenParity;
    case LineSettings::Parity::Odd:
        return QSerialPort::OddParity;
    case LineSettings::Parity::Mark:
        return QSerialPort::MarkParity;
    case LineSettings::Parity::Space:
        return QSerialPort::SpaceParity;
    case LineSettings::Parity::None:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::FlowControl flowControlOf(LineSettings::Handshaking handshaking)
{
    switch (handshaking) {
    case LineSettings::Handshaking::XonXoff:
        return QSerialPort::SoftwareControl;
    case LineSettings::Handshaking::RtsCts:
    case LineSettings::Handshaking::Both:
        return QSerialPort::HardwareControl;
    case LineSettings::Handshaking::None:
        break;
    }
    return QSerialPort::NoFlowControl;
}

// Qt's stop bits for the settings; none when the system cannot send them.
// POSIX terminals know one or two stop bits; a UART told two stop bits at five
// data bits sends one and a half, where Qt would quietly send one.
std::optional<QSerialPort::StopBits> stopBitsOf(const LineSettings &s)
{
    switch (s.stopBits) {
    case LineSettings::StopBits::One:
        return QSerialPort::OneStop;
    case LineSettings::StopBits::Two:
        return QSerialPort::TwoStop;
    case LineSettings::StopBits::OneAndHalf:
        break;
    }
#ifdef Q_OS_UNIX
    if (s.dataBits != 5)
        return std::nullopt;
    return QSerialPort::TwoStop;
#else
    return QSerialPort::OneAndHalfStop;
#endif
}

// Qt's software flow control also lets any received byte resume output held
// by XOFF (IXANY); a bootloader's answer to a line could then restart output
// that the target is not ready for. Output resumes only on XON. Both kinds of
// handshaking add XON/XOFF to the RTS/CTS that Qt sets.
bool adjustTerminalFlowControl(QSerialPort &serial, LineSettings::Handshaking handshaking)
{
#ifdef Q_OS_UNIX
    termios tio;
    if (::tcgetattr(serial.handle(), &tio) != 0)
        return false;
    tio.c_iflag &= ~tcflag_t(IXANY);
    if (handshaking == LineSettings::Handshaking::Both)
        tio.c_iflag |= IXON | IXOFF;
    return ::tcsetattr(serial.handle(), TCSANOW, &tio) == 0;
#else
    Q_UNUSED(serial);
    Q_UNUSED(handshaking);
    return true;
#endif
}

// A serial device through Qt's serial port, for systems without POSIX
// terminals.
class QtSerialLink final : public SerialLinkBase
{
public:
    QtSerialLink()
    {
        QObject::connect(&m_serial, &QSerialPort::errorOccurred, &m_serial,
                         [this](QSerialPort::SerialPortError error) { onSerialError(error); });
    }

    ~QtSerialLink() override
    {
        QObject::disconnect(&m_serial, nullptr, nullptr, nullptr);
        if (m_serial.isOpen())
            m_serial.close();
    }

    void open(const QString &device, const LineSettings &settings, const QString &shownAs) override
    {
        if (m_serial.isOpen())
            return;
        m_lost.clear();
        m_received.clear();
        m_shownAs = shownAs;
        m_serial.setPortName(device);
        if (const QString refused = hand(settings); !refused.isEmpty())
            throw settingsRefused(settings, refused);
        m_serial.clearError();

        m_opening = true;
        const bool opened = m_serial.open(QIODevice::ReadWrite);
        m_opening = false;
        if (!opened) {
            const QSerialPort::SerialPortError error = m_serial.error();
            const QString detail = errorText();
            if (m_serial.isOpen())
                m_serial.close();
            m_serial.clearError();
            throw openingFailure(device, settings, error, detail);
        }
        if (!adjustTerminalFlowControl(m_serial, settings.handshaking)) {
            m_serial.close();
            m_serial.clearError();
            throw deviceFailure(QStringLiteral("%1: the device refused XON/XOFF flow control").arg(m_shownAs));
        }
        m_serial.clearError();
        m_settings = settings;
    }

    void apply(const LineSettings &settings) override
    {
        requireOpen();
        QString refused = hand(settings);
        if (refused.isEmpty() && !adjustTerminalFlowControl(m_serial, settings.handshaking))
            refused = QStringLiteral("flow control lost");
        if (!refused.isEmpty()) {
            hand(m_settings);
            adjustTerminalFlowControl(m_serial, m_settings.handshaking);
            m_serial.clearError();
            requireOpen(); // a device that vanished meanwhile says so
            throw settingsRefused(settings, refused);
        }
        m_settings = settings;
    }

    void close() override
    {
        m_received.clear();
        if (!m_serial.isOpen()) {
            m_lost.clear();
            return;
        }
        // Give bytes still queued a short chance to leave; a closed port
        // would drop them.
        QElapsedTimer waited;
        waited.start();
        constexpr int CloseGraceMs = 500;
        while (m_serial.isOpen() && m_serial.bytesToWrite() > 0 && waited.elapsed() < CloseGraceMs)
            m_serial.waitForBytesWritten(int(CloseGraceMs - waited.elapsed()));
        if (m_serial.isOpen())
            m_serial.close();
        m_serial.clearError();
        m_lost.clear();
    }

    bool isOpen() const override { return m_serial.isOpen(); }

    void write(const QByteArray &bytes) override
    {
        requireOpen();
        if (bytes.isEmpty())
            return;
        if (m_serial.write(bytes) != bytes.size()) {
            requireOpen();
            throw deviceFailure(QStringLiteral("%1: sending failed (%2)").arg(m_shownAs, errorText()));
        }
        flushQueued();
        requireOpen();
    }

    bool waitForInput(int timeoutMs) override
    {
        requireOpen();
        flushQueued();
        m_received += m_serial.readAll();
        if (!m_received.isEmpty())
            return true;
        m_serial.waitForReadyRead(std::max(timeoutMs, 0));
        if (m_serial.isOpen()) {
            forgetTimeout();
            gather();
        }
        requireOpen();
        return !m_received.isEmpty();
    }

    bool setModemLine(ModemLine line, bool asserted) override
    {
        if (!m_serial.isOpen())
            return false;
        const bool done = line == ModemLine::Dtr ? m_serial.setDataTerminalReady(asserted)
                                                 : m_serial.setRequestToSend(asserted);
        if (!done)
            m_serial.clearError();
        return done;
    }

    int descriptor() const override
    {
        if constexpr (std::is_same_v<decltype(std::declval<const QSerialPort &>().handle()), int>)
            return m_serial.isOpen() ? m_serial.handle() : -1;
        else
            return -1;
    }

private:
    QSerialPort m_serial;
    LineSettings m_settings;
    bool m_opening = false;

    QString errorText() const
    {
        return m_serial.error() != QSerialPort::NoError ? m_serial.errorString() : QStringLiteral("unknown reason");
    }

    void forgetTimeout()
    {
        if (m_serial.error() == QSerialPort::TimeoutError)
            m_serial.clearError();
    }

    Failure openingFailure(const QString &device, const LineSettings &settings, QSerialPort::SerialPortError error,
                           const QString &detail) const
    {
        switch (error) {
        case QSerialPort::DeviceNotFoundError:
            return missingDeviceFailure(detail);
        case QSerialPort::PermissionError:
            return deviceRefused(m_shownAs, device, detail);
        case QSerialPort::UnsupportedOperationError:
            if (const QString what = notASerialDevice(device); !what.isEmpty())
                return notASerialDeviceFailure(device, what, detail);
            return settingsRefused(settings, detail);
        default:
            return unopenableFailure(detail);
        }
    }

    // Hands the settings to the serial port (which keeps them until it opens
    // when it is closed). Empty when they were taken, else why not.
    QString hand(const LineSettings &s)
    {
        const std::optional<QSerialPort::StopBits> stopBits = stopBitsOf(s);
        if (!stopBits)
            return QStringLiteral("1.5 stop bits need 5 data bits");
        if (m_serial.setBaudRate(s.baudRate) && m_serial.setDataBits(QSerialPort::DataBits(s.dataBits))
            && m_serial.setParity(parityOf(s.parity)) && m_serial.setStopBits(*stopBits)
            && m_serial.setFlowControl(flowControlOf(s.handshaking)))
            return {};
        return errorText();
    }

    // A vanished device makes Qt report read and resource errors over and
    // over while the port stays open, tens of thousands a second. The first
    // one ends it: closing removes the device from the event loop.
    void onSerialError(QSerialPort::SerialPortError error)
    {
        if (m_opening || !m_serial.isOpen())
            return;
        if (error != QSerialPort::ReadError && error != QSerialPort::WriteError && error != QSerialPort::ResourceError)
            return;
        // A read error here is a read that found the end of the line (the
        // other end hung up); Qt attaches whatever errno held before, so only
        // the other errors carry a detail worth showing.
        markLost(error != QSerialPort::ReadError ? errorText() : QString());
        m_serial.close();
    }

    // Qt moves received bytes into its buffer only from the event loop or
    // inside its wait calls, and sends queued bytes the same way. Waits of
    // zero do both for what the device allows right now, so that callers
    // that run no event loop still see every byte and get theirs out.
    void gather() override
    {
        for (int round = 0; round < 64 && m_serial.isOpen(); ++round) {
            if (!m_serial.waitForReadyRead(0))
                break;
        }
        flushQueued();
        if (m_serial.isOpen())
            m_received += m_serial.readAll();
    }

    void flushQueued()
    {
        if (m_serial.isOpen() && m_serial.bytesToWrite() > 0)
            m_serial.waitForBytesWritten(0);
        forgetTimeout();
    }
};

} // namespace

std::unique_ptr<SerialLink> makeQtSerialLink()
{
    return std::make_unique<QtSerialLink>();
}
