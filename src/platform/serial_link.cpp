#include "platform/serial_link.h"

#include "platform/serial_device_control.h"

// The one place that chooses: a terminal the program owns outright where the
// system has POSIX terminals, Qt's serial port elsewhere.
std::unique_ptr<SerialLink> SerialLink::create(std::shared_ptr<SerialDeviceControl> control)
{
#ifdef Q_OS_UNIX
    return makePosixSerialLink(std::move(control));
#else
    Q_UNUSED(control);
    return makeQtSerialLink();
#endif
}
