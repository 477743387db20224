#pragma once
// The internet upgrade behind "Check Update": asks the ScanTool for its identity and versions
// and the update server for its newest images, tells the ScanTool what is coming, downloads and
// checks every newer image, burns them ROM first, and reports the outcome with one message.
// Window-free: it reaches the window through MainState's ports and IUpgradeWindow.
#include "upgrade/update_server.h"

#include <cstdint>
#include <string>
#include <vector>

struct MainState;
class IUpgradeWindow;
class PortLease;

// What the ScanTool holds and what the update server offers for it.
struct UpgradeCheck {
    // The ScanTool's device information, each text up to its first NUL.
    std::string Type;
    std::string Subtype;
    std::string RomVersion;
    std::string FlashVersion;
    UpgradeOffer Offer;
    bool RomNewer = false;
    bool FlashNewer = false;
};

// How a run ended.
enum class UpgradeOutcome {
    Refused,      // not started: offline (its message shown), or another operation runs
    Failed,       // a step failed; its message was shown
    NothingNewer, // the ScanTool has the offered versions already
    Declined,     // the images passed their checks, but burning them was not confirmed
    Finished,     // "Upgrade finished!": at least one image was burned
};

// What a run did, for a front end that tells more than the messages.
struct UpgradeReport {
    UpgradeOutcome Outcome = UpgradeOutcome::Refused;
    UpgradeCheck Check;
    std::vector<std::uint8_t> Burned; // the FirmwareKinds burned, in order
    // The files a run may have left in the temporary folder: each image and its signature.
    std::vector<std::string> Downloads;
};

// The run's first steps: the device information, the server's offer and the comparison of the
// versions.  False after the failing step's message; nothing is burned or announced.
bool CheckUpgradeOffer(MainState& state, IUpgradeWindow& window, PortLease& port,
                       UpgradeCheck& check);

// One click on the page's check button or its caption.  Refused with "Internet is not
// connected!" while offline (nothing else changes).  Otherwise the upload recorder's poll stops,
// the window stays busy (mode 10) for the whole run, and every path ends with DownloadPhase 0,
// the busy state left and the connection monitor run.  True when "Upgrade finished!" was shown;
// `report`, when given, receives what the run did.
bool InternetUpgrade(MainState& state, IUpgradeWindow& window, UpgradeReport* report = nullptr);
