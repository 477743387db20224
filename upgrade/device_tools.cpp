#include "upgrade/device_tools.h"

#include "core/main_state.h"
#include "device/device_commands.h"
#include "device/image_transfer.h"
#include "device/sync_uart.h"
#include "platform/text_codec.h"
#include "upgrade/operation_outcome.h"
#include "upgrade/upgrade_window.h"

#include <cstring>

namespace {

constexpr int kTestComPort = 4;

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// A NUL-padded field of the ScanTool as text: its characters up to the first NUL.
std::u16string FieldText(const char* field, std::size_t size) {
    return platform::Latin1ToUtf16(std::string(field, ::strnlen(field, size)));
}

// One transaction of a maintenance tool and its message: the port and the busy state for their
// duration, so that neither a burn nor a page switch can start while the ScanTool's answer is
// awaited.  Refused (false) while another operation runs.
class ToolSession {
public:
    ToolSession(const MainState& state, IUpgradeWindow& window) : window_(window) {
        if (state.BusyMode != 0)
            return;
        if (state.Uart != nullptr) {
            port_ = state.Uart->Claim(PortOperation::Query);
            if (!port_)
                return;
        }
        window_.SetUpgradeBusy(kMaintenanceBusyMode);
        started_ = true;
    }
    ~ToolSession() {
        if (!started_)
            return;
        window_.SetUpgradeBusy(0);
        port_.Release();
    }
    ToolSession(const ToolSession&) = delete;
    ToolSession& operator=(const ToolSession&) = delete;

    explicit operator bool() const { return started_; }
    PortLease& Port() { return port_; }

private:
    IUpgradeWindow& window_;
    PortLease port_;
    bool started_ = false;
};

} // namespace

std::u16string TrimBlanks(const std::u16string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] <= 32)
        ++first;
    while (last > first && text[last - 1] <= 32)
        --last;
    return text.substr(first, last - first);
}

bool IsValidDeviceId(const std::u16string& id) {
    if (id.size() != kDeviceIdLength)
        return false;
    std::size_t i = 0;
    if (id[i] == u'+' || id[i] == u'-')
        ++i;
    const std::size_t intStart = i;
    while (i < id.size() && IsDigit(id[i]))
        ++i;
    if (i == intStart)
        return false;
    if (i < id.size() && id[i] == u'.') {
        const std::size_t fractionStart = ++i;
        while (i < id.size() && IsDigit(id[i]))
            ++i;
        if (i == fractionStart)
            return false;
    }
    return i == id.size();
}

std::u16string NextDeviceId(const std::u16string& id) {
    std::u16string next = id;
    for (std::size_t i = next.size(); i-- > 0;) {
        if (next[i] >= u'0' && next[i] <= u'8') {
            ++next[i];
            break;
        }
        next[i] = u'0';
    }
    return next;
}

DeviceTools::DeviceTools(MainState& state, IUpgradeWindow& window, IInputBox& input)
    : state_(state), window_(window), input_(input) {}

bool DeviceTools::ReadVersionOn(PortLease& port, DeviceVersion& version) {
    char type[11] = {};
    char subtype[11] = {};
    char romVersion[11] = {};
    char flashVersion[11] = {};
    if (!RequestDeviceInfo(state_, port, type, subtype, romVersion, flashVersion)) {
        ReportOutcome(state_, window_, state_.Texts.MsgError23);
        return false;
    }
    version.Type = FieldText(type, 10);
    version.Subtype = FieldText(subtype, 10);
    version.RomVersion = FieldText(romVersion, 10);
    version.FlashVersion = FieldText(flashVersion, 10);
    version.RomBlockSize = RomBlockSize;
    version.FlashBlockSize = FlashBlockSize;
    return true;
}

bool DeviceTools::ReadVersion(DeviceVersion& version) {
    ToolSession session(state_, window_);
    return session && ReadVersionOn(session.Port(), version);
}

bool DeviceTools::QueryVersion() {
    ToolSession session(state_, window_);
    DeviceVersion version;
    if (!session || !ReadVersionOn(session.Port(), version))
        return false;
    const std::u16string info =
        DeviceInfoText(state_.Ui, version.Type, version.RomVersion, version.FlashVersion);
    window_.ShowDeviceInfo(info);
    window_.SetStatusText(info);
    const std::u16string text = version.Type + u"-" + version.Subtype + u"  ROM_ver:" +
                                version.RomVersion + u" FLASH_ver:" + version.FlashVersion;
    if (state_.MessageBox != nullptr)
        state_.MessageBox->ShowCaptionedMessage(u"info", text);
    return true;
}

bool DeviceTools::ReadIdOn(PortLease& port, std::u16string& text) {
    char id[kDeviceIdLength + 1] = {};
    if (!RequestDeviceId(state_, port, id)) {
        ReportOutcome(state_, window_, state_.Texts.MsgError20);
        return false;
    }
    text = FieldText(id, kDeviceIdLength);
    return true;
}

bool DeviceTools::ReadId(std::u16string& text) {
    ToolSession session(state_, window_);
    return session && ReadIdOn(session.Port(), text);
}

bool DeviceTools::QueryId() {
    ToolSession session(state_, window_);
    std::u16string id;
    if (!session || !ReadIdOn(session.Port(), id))
        return false;
    ReportOutcome(state_, window_, u"ID: " + id);
    return true;
}

bool DeviceTools::SetId() {
    if (state_.BusyMode != 0 || (state_.Uart != nullptr && state_.Uart->Claimed()))
        return false;
    std::u16string text = lastId_;
    if (!input_.InputString(u"ID", text, kDeviceIdLength))
        return false;
    // The trimmed text is proposed next time even when it is refused now.
    lastId_ = TrimBlanks(text);
    if (!IsValidDeviceId(lastId_)) {
        ShowTextMessage(state_, state_.Texts.MsgError22);
        return false;
    }
    // A valid ID holds only digits, signs and a point: one byte each.
    char id[kDeviceIdLength + 1] = {};
    for (int i = 0; i < kDeviceIdLength; ++i)
        id[i] = static_cast<char>(lastId_[static_cast<std::size_t>(i)]);
    ToolSession session(state_, window_);
    if (!session)
        return false; // an operation began while the ID was being typed
    if (!SetDeviceId(state_, session.Port(), id)) {
        ReportOutcome(state_, window_, state_.Texts.MsgError21);
        return false;
    }
    ReportOutcome(state_, window_, state_.Texts.MsgInfo5);
    lastId_ = NextDeviceId(lastId_);
    return true;
}

bool DeviceTools::TestBurn(const std::string& path) {
    PortLease port;
    if (state_.Uart != nullptr) {
        port = state_.Uart->Claim(PortOperation::TestBurn);
        if (!port)
            return false;
    }
    state_.CurrentComPort = kTestComPort;
    window_.SetStatusText(u"Device connected to COM4");
    port.Reopen(kTestComPort);
    if (state_.CurrentTab == 1)
        window_.SetUartPrintReadTimerEnabled(true);
    window_.UseRowProgress(2);
    const bool burned = BurnFlash512(state_, port, path);
    port.Release();
    if (!burned)
        return false;
    ReportOutcome(state_, window_, u"OK");
    return true;
}
