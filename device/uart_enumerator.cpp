#include "device/uart_enumerator.h"

#include "platform/usb_enumerator.h"

#include <cstdio>
#include <vector>

namespace {

// The device-setup layer hands out texts in buffers of this size; longer texts cannot be read.
constexpr std::size_t kTextBufferSize = 260;

bool ContainsNoCase(const std::string& text, const char* needle, std::size_t& after) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const std::string n = needle;
    for (std::size_t i = 0; i + n.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < n.size() && lower(text[i + k]) == lower(n[k]))
            ++k;
        if (k == n.size()) {
            after = i + n.size();
            return true;
        }
    }
    return false;
}

// Leading decimal digits as a number, 0 when there are none; saturates instead of overflowing.
int LeadingNumber(const std::string& text, std::size_t from) {
    long value = 0;
    for (std::size_t i = from; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x7FFFFFFF)
            return 0x7FFFFFFF;
    }
    return static_cast<int>(value);
}

} // namespace

namespace {

struct IdentityTexts {
    char vendor[16];
    char product[16];
};

IdentityTexts IdentityOf(std::uint16_t productId, std::uint16_t vendorId) {
    IdentityTexts texts;
    std::snprintf(texts.vendor, sizeof texts.vendor, "VID_%04X", static_cast<unsigned>(vendorId));
    std::snprintf(texts.product, sizeof texts.product, "PID_%04X",
                  static_cast<unsigned>(productId));
    return texts;
}

// Case-sensitive identity texts in an instance ID that the device-setup layer can hand out.
bool CarriesIdentity(const platform::PortsDevice& device, const IdentityTexts& identity) {
    return device.InstanceId.size() < kTextBufferSize &&
           device.InstanceId.find(identity.vendor) != std::string::npos &&
           device.InstanceId.find(identity.product) != std::string::npos;
}

// The number after a case-insensitive "(COM" in the friendly name; 0 without one.
int ComNumberOf(const platform::PortsDevice& device) {
    std::size_t after = 0;
    if (device.FriendlyName.size() >= kTextBufferSize ||
        !ContainsNoCase(device.FriendlyName, "(COM", after))
        return 0;
    return LeadingNumber(device.FriendlyName, after);
}

} // namespace

int MatchUsbComPort(const std::vector<platform::PortsDevice>& devices, std::uint16_t productId,
                    std::uint16_t vendorId) {
    const IdentityTexts identity = IdentityOf(productId, vendorId);
    for (const auto& device : devices) {
        // The first matching device decides; later ones are not looked at.
        if (CarriesIdentity(device, identity))
            return ComNumberOf(device);
    }
    return 0;
}

std::vector<UsbComPort> ListUsbComPorts(const std::vector<platform::PortsDevice>& devices,
                                        std::uint16_t productId, std::uint16_t vendorId) {
    const IdentityTexts identity = IdentityOf(productId, vendorId);
    std::vector<UsbComPort> ports;
    for (const auto& device : devices) {
        if (!CarriesIdentity(device, identity))
            continue;
        if (const int com = ComNumberOf(device); com > 0)
            ports.push_back({com, device});
    }
    return ports;
}

std::vector<UsbComPort> FindUsbComPorts(std::uint16_t productId, std::uint16_t vendorId) {
    std::vector<platform::PortsDevice> devices;
    int error = 0;
    if (!platform::EnumeratePortsDevices(platform::SysfsRoot(), devices, error))
        return {};
    return ListUsbComPorts(devices, productId, vendorId);
}

int FindUsbComPortIn(const std::string& sysfsRoot, std::uint16_t productId,
                     std::uint16_t vendorId) {
    std::vector<platform::PortsDevice> devices;
    int error = 0;
    if (!platform::EnumeratePortsDevices(sysfsRoot, devices, error)) {
        std::printf("Error!   SetupDiGetClassDevs()   return   %d\n", error);
        std::fflush(stdout);
        return 0;
    }
    return MatchUsbComPort(devices, productId, vendorId);
}

int FindUsbComPort(std::uint16_t productId, std::uint16_t vendorId) {
    return FindUsbComPortIn(platform::SysfsRoot(), productId, vendorId);
}
