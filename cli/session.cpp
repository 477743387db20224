/*
 * Gives each command the window's side of the subsystems. The constructor installs the signal
 * handling, points MainState at the serial port, the pump and the message box, and loads the
 * texts. A command then calls OpenScanTool, optionally ShowProgress, runs its workflow, and ends
 * with Finish. During the workflow, PumpMessages notices signals and ticks the progress line. A
 * signal sets CloseRequested, which stops CheckConnection from reopening the port, and Finish
 * turns it into the exit status.
 */
#include "cli/session.h"

#include "cli/commands.h"

#include "core/text_fill.h"
#include "device/connection_monitor.h"
#include "device/device_commands.h"
#include "device/uart_enumerator.h"
#include "i18n/lang_ini_location.h"
#include "i18n/language_loader.h"
#include "platform/internet_state.h"
#include "platform/paths.h"
#include "platform/serial_port.h"
#include "platform/termination_signals.h"
#include "platform/text_codec.h"
#include "platform/usb_enumerator.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr int kMaxComPort = 256;

// Digits only, as a number up to kMaxComPort; -1 otherwise.
int SmallNumber(std::string_view digits) {
    // More than three digits is refused before atoi, so it cannot overflow; "007" is read as 7.
    if (digits.empty() || digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    const int value = std::atoi(std::string(digits).c_str());
    return value <= kMaxComPort ? value : -1;
}

std::string RealFolder(const std::string& folder) {
    char resolved[PATH_MAX];
    return ::realpath(folder.c_str(), resolved) != nullptr ? std::string(resolved) : folder;
}

} // namespace

int ComNumberOfPortName(const std::string& name) {
    // The prefix is matched in any case, so "com5" gives 5; "COM0" gives 0.
    if (name.size() > 3 && ::strncasecmp(name.c_str(), "COM", 3) == 0) {
        const int n = SmallNumber(std::string_view(name).substr(3));
        return n >= 1 ? n : 0;
    }
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // The index counts from zero: ttyACM3 is COM 4.
    constexpr std::string_view kPrefix = "ttyACM";
    if (base.compare(0, kPrefix.size(), kPrefix) != 0)
        return 0;
    const int index = SmallNumber(std::string_view(base).substr(kPrefix.size()));
    // ttyACM255 gives COM 256, the highest accepted; ttyACM256 would give 257 and is refused.
    if (index < 0 || index + 1 > kMaxComPort)
        return 0;
    const int com = index + 1;
    if (slash != std::string::npos) {
        // A path names the port only when it is the node the program opens for it.
        const std::string node = platform::SerialPort::PathForComPort(com);
        const std::string nodeFolder = node.substr(0, node.rfind('/'));
        // A name like "/ttyACM0" has its slash at position 0, so its folder is the root; realpath
        // resolves symbolic links on both sides, and a folder it cannot resolve is compared as it
        // was written.
        const std::string given = slash == 0 ? "/" : name.substr(0, slash);
        if (RealFolder(given) != RealFolder(nodeFolder))
            return 0;
    }
    return com;
}

int ChooseLanguage(const IniFile& ini, const std::string& requested) {
    if (const int n = LanguageNumberOfName(requested); n > 0)
        return n;
    if (const int n = LocaleLanguageNumber(); n > 0 && ini.HasSection(LanguageSection(n)))
        return n;
    // The last choice, with 2 as ReadInteger's fallback.
    return ini.ReadInteger("set", "val", 2);
}

CliSession::CliSession(const CommonOptions& options)
    : options_(options), console_(options.Quiet, options.Json), messages_(console_), uart_(this) {
    platform::InstallTerminationSignals();
    uart_.SetBaudRate(12); // index 12 of the baud table: 115200
    state_.Uart = &uart_;
    state_.Pump = this;
    state_.MessageBox = &messages_;
    state_.InternetConnected = platform::IsInternetConnected();
    LoadTexts();
    // Only these three message texts count as success and go to standard output; every other
    // message goes to standard error.
    messages_.SetSuccessTexts(
        {state_.Texts.MsgInfo2, state_.Texts.MsgInfo5, state_.Texts.MsgError17});
}

CliSession::~CliSession() {
    state_.CurrentGauge = nullptr;
    state_.CurrentStatusLabel = nullptr;
    uart_.Close();
}

void CliSession::LoadTexts() {
    // lang.ini as the window finds it: an installed program's user copy, made or refreshed from
    // the shipped one first; otherwise the one beside the executable.
    const std::string exe = platform::ExecutablePath();
    PrepareUserLangIni(exe);
    IniFile ini;
    // Falls back to the shipped file when the user copy cannot be opened.
    if (!ini.OpenExisting(LangIniPathFor(exe))) {
        if (const std::string shipped = ShippedLangIniPathFor(exe); !shipped.empty())
            ini.OpenExisting(shipped);
    }
    state_.LanguageNumber = ChooseLanguage(ini, options_.Language);
    const std::string section = LanguageSection(state_.LanguageNumber);
    ReadMessageTexts(ini, section, state_);
    texts_ = ReadTextTable<CliTexts>(ini, section, kCliTextKeys);
    portTexts_ = ReadTextTable<PortAccessTexts>(ini, section, kPortAccessTextKeys);
    dtcTexts_ = ReadTextTable<DtcTexts>(ini, section, kDtcTextKeys);
    // "%1 left" in the chosen language, replacing the English default.
    console_.Progress().SetTimeLeftText(texts_.CliTimeLeft);
}

bool CliSession::OpenScanTool() {
    std::vector<platform::PortsDevice> devices;
    int error = 0;
    platform::EnumeratePortsDevices(platform::SysfsRoot(), devices, error);
    int com = 0;
    if (!options_.Port.empty()) {
        // The name must map to a COM number that is among the ScanTool's USB ports; the name of
        // any other device is refused with the port in the message.
        com = ComNumberOfPortName(options_.Port);
        const std::vector<UsbComPort> ports =
            ListUsbComPorts(devices, kScanToolProductId, kScanToolVendorId);
        if (com <= 0 || std::none_of(ports.begin(), ports.end(),
                                     [&](const UsbComPort& p) { return p.ComNumber == com; })) {
            console_.Error(FillArguments(texts_.CliNoScanToolAt, {FromUtf8(options_.Port)}));
            return false;
        }
    } else {
        // The first ScanTool, by the window's rule.
        com = MatchUsbComPort(devices, kScanToolProductId, kScanToolVendorId);
        // No ScanTool found: the window's status label text serves as the message.
        if (com <= 0) {
            console_.Error(state_.Texts.LabelStatus);
            return false;
        }
    }
    uart_.SetPortNO(static_cast<TCommPortNumber>(com));
    if (!uart_.Open()) {
        console_.Error(
            PortAccessMessage(DiagnosePortOpenFailure(com, uart_.OpenError()), portTexts_));
        return false;
    }
    // Set only after a successful open, so PortPath, ScanToolPresent and CheckConnection see no
    // port before that.
    state_.CurrentComPort = com;
    return true;
}

std::string CliSession::PortPath() const {
    return state_.CurrentComPort > 0 ? platform::SerialPort::PathForComPort(state_.CurrentComPort)
                                     : std::string();
}

bool CliSession::ScanToolPresent() const {
    struct stat info {};
    return state_.CurrentComPort > 0 && ::stat(PortPath().c_str(), &info) == 0;
}

void CliSession::ShowProgress() {
    showProgress_ = true;
    ProgressLine& progress = console_.Progress();
    // A burn counts blocks: "Burning..." and the kind's name.
    progress.SetUnitOfCaption([this](const std::u16string& caption) -> int {
        const std::u16string& burning = state_.Texts.MsgInfo7;
        if (burning.empty() || !caption.starts_with(burning))
            return 1;
        return caption.ends_with(u"ROM") ? RomBlockSize : FlashBlockSize;
    });
    // From here on, the subsystems' gauge and status updates reach the progress line; before this,
    // SetStatusText ignores captions.
    state_.CurrentGauge = &progress;
    state_.CurrentStatusLabel = &progress;
}

void CliSession::SetStatusText(const std::u16string& text) {
    // An operation's outcome is its message; the window's status line repeats it, a step line
    // would only print it again.
    if (showProgress_ && (text.empty() || text != state_.LastOutcome))
        console_.Progress().SetCaption(text);
}

void CliSession::SetUpgradeBusy(int mode) {
    // A mode of -1 keeps the current busy mode; once the busy mode is 0, the progress line is
    // ended.
    if (mode != -1)
        state_.BusyMode = static_cast<std::uint32_t>(mode);
    if (state_.BusyMode == 0)
        console_.Progress().Finish();
}

void CliSession::CheckConnection() {
    // The command's own port again, should the ScanTool have been pulled and plugged back.
    if (!uart_.Active() && state_.CurrentComPort > 0 && !state_.CloseRequested) {
        uart_.SetPortNO(static_cast<TCommPortNumber>(state_.CurrentComPort));
        uart_.Open();
    }
}

bool CliSession::ConfirmBurn(const UpgradeCheck& check) {
    // Hidden first, so the question does not land on the progress line.
    console_.Progress().Hide();
    return !confirm_ || confirm_(check);
}

void CliSession::PumpMessages() {
    TakeSignal();
    console_.Progress().Tick();
}

bool CliSession::TakeSignal() {
    if (signal_ == 0) {
        // Only the first signal is kept; CloseRequested tells the running workflow to stop.
        if (const int s = platform::TakeTerminationSignal(); s != 0) {
            signal_ = s;
            state_.CloseRequested = true;
        }
    }
    return signal_ != 0;
}

int CliSession::SignalFd() const {
    return platform::TerminationSignalFd();
}

bool CliSession::WaitForSignal(int ms) {
    if (TakeSignal())
        return true;
    // Without a signal descriptor, poll just sleeps for ms.
    pollfd fd{SignalFd(), POLLIN, 0};
    if (fd.fd >= 0)
        ::poll(&fd, 1, ms);
    else
        ::poll(nullptr, 0, ms);
    return TakeSignal();
}

int CliSession::Finish(int status) {
    console_.Progress().Finish();
    if (signal_ == 0)
        return status;
    // For SIGINT, sigabbrev_np gives "INT", so the message names "SIGINT" and the exit status is
    // 128 + 2 = 130.
    const char* name = ::sigabbrev_np(signal_);
    const std::string text = name != nullptr ? std::string("SIG") + name : std::to_string(signal_);
    console_.Error(FillArguments(texts_.CliStopped, {FromUtf8(text)}));
    return 128 + signal_;
}
