#pragma once

#include "download/target_line.h"

class SerialPort;

// The target's line over one of the program's serial ports. The port stays
// its owner's: the window's port control, tarnwick-cli's monitor and trace
// and the tests reach the same port that the run drives.
class SerialTargetLine final : public TargetLine
{
public:
    explicit SerialTargetLine(SerialPort &port) : m_port(port) {}

    LineSettings settings() const override;
    void open(const SerialDevice &device, const LineSettings &settings) override;
    void close() override;
    void write(const QByteArray &bytes) override;
    QByteArray read() override;
    qint64 bytesWaiting() override;
    bool waitForInput(int timeoutMs) override;

private:
    SerialPort &m_port;
};
