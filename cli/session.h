#pragma once
// What every command of the command line shares: the options common to all, the texts in the
// user's language, the window-free state with the one serial port, the console, and the window's
// side of the subsystems as a terminal plays it (the pump that notices SIGINT and SIGTERM, the
// message box, the progress line, the busy state and the connection monitor).
#include "cli/cli_texts.h"
#include "cli/console.h"
#include "content/dtc_answer.h"
#include "core/main_state.h"
#include "device/port_access.h"
#include "device/sync_uart.h"
#include "platform/ini_file.h"
#include "upgrade/upgrade_window.h"

#include <functional>
#include <string>

// Exit statuses that scripts can rely on; after SIGINT or SIGTERM 128 + the signal's number.
enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitNoScanTool = 3,
};

struct CommonOptions {
    std::string Port; // --port: /dev/ttyACMn, ttyACMn or COMn; empty: the first ScanTool
    bool Json = false;
    bool Quiet = false;
    std::string Language; // --lang: a lang.ini section or a locale name
};

// The COM number that `name` names: "COMn", "ttyACM<n-1>" or the device node of that port in the
// devices folder; 0 for anything else.
int ComNumberOfPortName(const std::string& name);

// The language the command line speaks: `requested` (--lang) when it names one, else the
// locale's when `ini` has its section, else the window's choice in [set] val.
int ChooseLanguage(const IniFile& ini, const std::string& requested);

class CliSession final : private IUpgradeWindow, private IMessagePump {
public:
    explicit CliSession(const CommonOptions& options);
    ~CliSession() override;
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    MainState& State() { return state_; }
    Console& Out() { return console_; }
    ConsoleMessages& Messages() { return messages_; }
    const CommonOptions& Options() const { return options_; }
    const CliTexts& Texts() const { return texts_; }
    const PortAccessTexts& PortTexts() const { return portTexts_; }
    const DtcTexts& Dtc() const { return dtcTexts_; }
    // The window's side of the upgrade workflows and the maintenance tools.
    IUpgradeWindow& Window() { return *this; }

    // Opens the port of the ScanTool named with --port, or of the first one as the window picks
    // it.  False after the message why not (no ScanTool there, or its port cannot be opened).
    bool OpenScanTool();
    int ComPort() const { return state_.CurrentComPort; }
    std::string PortPath() const;
    // Whether the ScanTool's device node is still there.
    bool ScanToolPresent() const;

    // Shows the progress of downloads and burns from now on.
    void ShowProgress();
    // Asked between the checks and the first burn of an internet upgrade.
    void SetBurnConfirmation(std::function<bool(const UpgradeCheck&)> confirm) {
        confirm_ = std::move(confirm);
    }

    // The termination signal that came (SIGINT, SIGTERM, SIGHUP), 0 while none did.
    int Signal() const { return signal_; }
    // Waits at most `ms` for a termination signal; true once one came.
    bool WaitForSignal(int ms);
    // A file descriptor that is readable once a termination signal comes; -1 without one.
    int SignalFd() const;
    // The exit status: 128 + the signal when one ended the command, else `status`; a signal is
    // told on standard error.
    int Finish(int status);

private:
    // IUpgradeWindow
    void SetStatusText(const std::u16string& text) override;
    void SetUartPrintReadTimerEnabled(bool) override {}
    void SetUartReadDebugTimerEnabled(bool) override {}
    void SetUpgradeBusy(int mode) override;
    void CheckConnection() override;
    void UseRowProgress(int) override {}
    bool ConfirmBurn(const UpgradeCheck& check) override;
    // IMessagePump
    void PumpMessages() override;

    void LoadTexts();
    bool TakeSignal();

    CommonOptions options_;
    Console console_;
    ConsoleMessages messages_;
    MainState state_;
    TSyncUart uart_;
    CliTexts texts_ = EnglishCliTexts();
    PortAccessTexts portTexts_ = EnglishPortAccessTexts();
    DtcTexts dtcTexts_ = EnglishDtcTexts();
    std::function<bool(const UpgradeCheck&)> confirm_;
    bool showProgress_ = false;
    int signal_ = 0;
};
