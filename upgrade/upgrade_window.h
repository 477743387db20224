#pragma once
// What the upgrade workflows change in the main window besides MainState: what the connection
// monitor changes (status line, the two port polls, the busy state: 0 idle, 1-3 a local row, 10
// the internet upgrade, 20 a maintenance query, -1 only re-evaluates the enabled state), and the
// two below.  The main
// window implements it; tests implement it with a recording double.
#include "device/connection_monitor.h"

struct UpgradeCheck;

// Busy states of the operations other than the local rows (whose busy state is the row, 1-3).
inline constexpr int kInternetUpgradeBusyMode = 10;
inline constexpr int kMaintenanceBusyMode = 20;

class IUpgradeWindow : public IConnectionView {
public:
    // The connection monitor: finds the ScanTool's port again and reopens it.
    virtual void CheckConnection() = 0;
    // Makes a local row's gauge and status label the current progress pair without touching
    // the busy state.
    virtual void UseRowProgress(int row) = 0;
    // Between the checks of the downloaded images and the first burn of an internet upgrade:
    // whether to burn them.  The window burns at once; a front end may ask the user first.
    virtual bool ConfirmBurn(const UpgradeCheck& check) {
        (void)check;
        return true;
    }
    // The ScanTool's identity and versions as last told, for the Internet Upgrade page.
    virtual void ShowDeviceInfo(const std::u16string& text) { (void)text; }
};
