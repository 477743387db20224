#pragma once
// Finds the COM port number of a USB serial device by its USB identity.
#include "platform/usb_enumerator.h"

#include <cstdint>
#include <string>
#include <vector>

// COM number of the first present serial port whose instance ID contains both "VID_%04X" of
// `vendorId` and "PID_%04X" of `productId`, or 0.  Note the order: product first.
int FindUsbComPort(std::uint16_t productId, std::uint16_t vendorId);

// The same search under an explicit sysfs mount point.
int FindUsbComPortIn(const std::string& sysfsRoot, std::uint16_t productId, std::uint16_t vendorId);

// The matching rules over an already enumerated list, in the list's order: case-sensitive
// identity texts in the instance ID, then a case-insensitive "(COM" in the friendly name of the
// first match only.
int MatchUsbComPort(const std::vector<platform::PortsDevice>& devices, std::uint16_t productId,
                    std::uint16_t vendorId);

// A serial port that carries the USB identity, with its COM number.
struct UsbComPort {
    int ComNumber = 0;
    platform::PortsDevice Device;
};

// Every present serial port that carries both identity texts and a COM number, in the list's
// order: the one FindUsbComPort picks comes first whenever it picks one.
std::vector<UsbComPort> ListUsbComPorts(const std::vector<platform::PortsDevice>& devices,
                                        std::uint16_t productId, std::uint16_t vendorId);
// The same over the present ports (under platform::SysfsRoot()); empty when they cannot be read.
std::vector<UsbComPort> FindUsbComPorts(std::uint16_t productId, std::uint16_t vendorId);
