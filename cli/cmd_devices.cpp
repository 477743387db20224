// quillon-cli devices: every ScanTool port found, and whether it can be opened.
#include "cli/commands.h"

#include "core/text_fill.h"
#include "device/connection_monitor.h"
#include "device/port_access.h"
#include "device/uart_enumerator.h"
#include "platform/serial_port.h"

#include <algorithm>

namespace {

// Gives the language-independent word for JSON "access", while "state" carries the translated
// text. An error of 0 means the port opened.
const char* AccessName(int error) {
    if (error == 0)
        return "ok";
    switch (ClassifyOpenError(error)) {
    case PortProblem::Denied:
        return "denied";
    case PortProblem::Busy:
        return "busy";
    case PortProblem::Failed:
        break;
    }
    return "failed";
}

// Joins the names with ", ", so {"a", "b"} becomes "a, b"; an empty list gives an empty string.
std::u16string Joined(const std::vector<std::string>& names) {
    std::u16string text;
    for (const std::string& name : names)
        text += (text.empty() ? u"" : u", ") + FromUtf8(name);
    return text;
}

// The short word of the listing for a port's state.
std::u16string AccessText(const PortOpenFailure* failure, const CliSession& session) {
    const CliTexts& texts = session.Texts();
    if (failure == nullptr)
        return texts.CliPortOk;
    switch (failure->Problem) {
    case PortProblem::Denied:
        return texts.CliPortDenied;
    case PortProblem::Busy:
        // When no holder could be named, the window's generic busy text fills %1 in place of an
        // empty list.
        return FillArguments(texts.CliPortBusy,
                             {failure->Holders.empty() ? session.PortTexts().MsgPortBusyOther
                                                       : Joined(failure->Holders)});
    case PortProblem::Failed:
        break;
    }
    // The Failed case, and any problem not matched above, shows the system's text for the errno.
    return FillArguments(texts.CliPortFailed, {FromUtf8(std::strerror(failure->Error))});
}

} // namespace

int RunDevices(CliSession& session) {
    std::vector<UsbComPort> ports = FindUsbComPorts(kScanToolProductId, kScanToolVendorId);
    const std::string& wanted = session.Options().Port;
    if (!wanted.empty()) {
        // The port name is compared as a COM number. Only ScanTool ports with that number stay; if
        // none does, the named port is reported and the exit status is kExitNoScanTool.
        const int com = ComNumberOfPortName(wanted);
        std::erase_if(ports, [&](const UsbComPort& p) { return p.ComNumber != com; });
        if (ports.empty()) {
            session.Out().Error(FillArguments(session.Texts().CliNoScanToolAt, {FromUtf8(wanted)}));
            if (session.Options().Json)
                EmitDocument(session, {{"devices", nlohmann::json::array()}}, false);
            return kExitNoScanTool;
        }
    }
    if (ports.empty()) {
        // With no ScanTool at all, the window's status label is the message.
        session.Out().Error(session.State().Texts.LabelStatus);
        if (session.Options().Json)
            EmitDocument(session, {{"devices", nlohmann::json::array()}}, false);
        return kExitNoScanTool;
    }

    nlohmann::json list = nlohmann::json::array();
    std::vector<std::u16string> fixes;
    bool anyOk = false;
    for (const UsbComPort& port : ports) {
        const std::string node = platform::SerialPort::PathForComPort(port.ComNumber);
        // Each port is actually opened to test it. A result of 0 means it opened, and any other
        // value is diagnosed into denied, busy or failed.
        const int error = TryOpenPort(port.ComNumber);
        std::optional<PortOpenFailure> failure;
        if (error != 0)
            failure = DiagnosePortOpenFailure(port.ComNumber, error);
        anyOk = anyOk || error == 0;
        const std::u16string access = AccessText(failure ? &*failure : nullptr, session);
        session.Out().Result(FromUtf8(node) + u"  COM" + FromUtf8(std::to_string(port.ComNumber)) +
                             u"  " + FromUtf8(port.Device.Serial) + u"  " +
                             FromUtf8(port.Device.Product) + u"  " + access);
        nlohmann::json entry = {{"node", node},
                                {"com", port.ComNumber},
                                {"serial", port.Device.Serial},
                                {"product", port.Device.Product},
                                {"access", AccessName(error)},
                                {"state", Utf8(access)}};
        if (failure) {
            // The window's message, with the commands that mend it.
            const std::u16string fix = PortAccessMessage(*failure, session.PortTexts());
            entry["holders"] = failure->Holders;
            entry["message"] = Utf8(fix);
            fixes.push_back(fix);
        }
        list.push_back(std::move(entry));
    }
    // The longer mending messages go to standard error after the whole listing, so the result
    // lines stay together.
    for (const std::u16string& fix : fixes)
        session.Out().Error(fix);
    if (session.Options().Json)
        EmitDocument(session, {{"devices", std::move(list)}}, anyOk);
    // Success needs at least one port that opens. Ports that are found but cannot be opened still
    // give kExitNoScanTool.
    return anyOk ? kExitOk : kExitNoScanTool;
}
