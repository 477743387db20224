#include "upgrade/internet_upgrade.h"

#include "core/main_state.h"
#include "device/device_commands.h"
#include "device/image_transfer.h"
#include "device/sync_uart.h"
#include "upgrade/download.h"
#include "upgrade/image_check.h"
#include "upgrade/operation_outcome.h"
#include "upgrade/signed_image.h"
#include "upgrade/update_server.h"
#include "upgrade/upgrade_window.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

// One image of the offer on its way from the server into the ScanTool, with the texts of its
// kind.
struct Image {
    std::uint8_t kind;
    bool newer;
    std::string serverPath;
    std::int32_t offeredSize; // as stored on the server, trailer included
    std::u16string StringTable::*downloading;
    std::u16string StringTable::*downloadFailed;
    std::u16string StringTable::*sizeFailed;
    std::u16string StringTable::*digestFailed;
    std::u16string StringTable::*burnFailed;
    std::string localPath = {};
    std::uint32_t burnSize = 0; // bytes as burned and announced: without a cut trailer
    // What its signature must say.
    FirmwareBinding binding = {};
};

bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string_view FileName(std::string_view serverPath) {
    const std::size_t slash = serverPath.rfind('/');
    return slash == std::string_view::npos ? serverPath : serverPath.substr(slash + 1);
}

// Shows a failure and ends the run.
bool Fail(MainState& state, IUpgradeWindow& window, const std::u16string& text) {
    ReportOutcome(state, window, text);
    return false;
}

// Downloads one image and checks its size and digest; cuts a trailer off and takes it off the
// sizes to announce and to count on the gauge.  False after the image's failure message: an
// image that failed a check is never burned.
bool Fetch(MainState& state, IUpgradeWindow& window, Image& image, std::int32_t& gaugeSize) {
    const StringTable& texts = state.Texts;
    window.SetStatusText(texts.*image.downloading);
    image.localPath = DownloadFirmwareFile(state, image.serverPath, image.offeredSize);
    if (image.localPath.empty() || !IsRegularFile(image.localPath))
        return Fail(state, window, texts.*image.downloadFailed);
    if (CheckFileSize(image.localPath, image.offeredSize) != 0)
        return Fail(state, window, texts.*image.sizeFailed);
    // The signature covers the file as served: it is checked before the trailer is cut.
    if (!AcceptDownloadedImage(state, image.serverPath, image.localPath, image.binding))
        return false;
    image.burnSize = static_cast<std::uint32_t>(image.offeredSize);
    switch (CheckMd5Trailer(image.localPath)) {
    case -1:
        return Fail(state, window, texts.*image.digestFailed);
    case 0:
        image.burnSize -= kMd5TrailerSize;
        gaugeSize -= static_cast<std::int32_t>(kMd5TrailerSize);
        break;
    default:
        break;
    }
    return true;
}

// Steps 4 to 20 of a run: true when "Upgrade finished!" was shown.
bool RunSteps(MainState& state, IUpgradeWindow& window, PortLease& port) {
    const StringTable& texts = state.Texts;
    char type[11] = {};
    char subtype[11] = {};
    char romVersion[11] = {};
    char flashVersion[11] = {};
    if (!RequestDeviceInfo(state, port, type, subtype, romVersion, flashVersion))
        return Fail(state, window, texts.MsgError13);
    window.ShowDeviceInfo(DeviceInfoText(state.Ui, type, romVersion, flashVersion));
    UpgradeOffer offer;
    if (!RequestUpgradeOffer(state, type, subtype, offer))
        return Fail(state, window, texts.MsgError15);

    Image rom{kFirmwareRom,
              CompareVersions(offer.RomVersion, romVersion) > 0,
              offer.RomPath,
              offer.RomSize,
              &StringTable::MsgInfo3,
              &StringTable::MsgError18,
              &StringTable::MsgError27,
              &StringTable::MsgError28,
              &StringTable::MsgError8};
    Image flash{kFirmwareFlash,           CompareVersions(offer.FlashVersion, flashVersion) > 0,
                offer.FlashPath,          offer.FlashSize,
                &StringTable::MsgInfo4,   &StringTable::MsgError19,
                &StringTable::MsgError29, &StringTable::MsgError30,
                &StringTable::MsgError9};
    rom.binding = {type, subtype, FirmwareKindName(kFirmwareRom), offer.RomVersion};
    flash.binding = {type, subtype, FirmwareKindName(kFirmwareFlash), offer.FlashVersion};
    const auto imageCount = static_cast<std::uint8_t>(int{rom.newer} + int{flash.newer});
    // Sent even when nothing is newer: the ScanTool learns the server's versions either way.
    if (!NotifyLatestVersion(state, port, type, subtype, offer.RomVersion.c_str(),
                             offer.FlashVersion.c_str(), imageCount))
        return Fail(state, window, texts.MsgError12);
    if (imageCount == 0)
        return Fail(state, window, texts.MsgError17);

    // Both downloads and both checks come before any burn, so a bad FLASH image keeps the ROM
    // image from being burned too.
    if (rom.newer) {
        if (flash.newer) {
            // Both downloads share one gauge run.
            state.DownloadPhase = 1;
            state.RomDownloadSize = offer.RomSize;
            state.FlashDownloadSize = offer.FlashSize;
        }
        if (!Fetch(state, window, rom, state.RomDownloadSize))
            return false;
        // Both images would land under one name in the temporary folder: the checked ROM image
        // moves aside, so that the FLASH download cannot take its place.
        if (flash.newer && FileName(rom.serverPath) == FileName(flash.serverPath)) {
            const std::string aside = rom.localPath + ".rom";
            if (std::rename(rom.localPath.c_str(), aside.c_str()) != 0)
                return Fail(state, window, texts.MsgError18);
            rom.localPath = aside;
        }
    }
    if (flash.newer) {
        if (state.DownloadPhase != 0)
            state.DownloadPhase = 2;
        if (!Fetch(state, window, flash, state.FlashDownloadSize))
            return false;
    }

    // ROM before FLASH, each announced right before its blocks.  A refused size notice skips
    // only that image; a failed burn ends the run.
    int burned = 0;
    for (const Image* image : {&rom, &flash}) {
        if (!image->newer)
            continue;
        if (!NotifyFirmwareSize(state, port, image->kind, image->burnSize)) {
            ShowTextMessage(state, texts.MsgError11);
            continue;
        }
        if (!BurnImage(state, port, image->kind, image->localPath))
            return Fail(state, window, texts.*image->burnFailed);
        ++burned;
        // The ScanTool now holds the offered version.
        std::strncpy(image->kind == kFirmwareRom ? romVersion : flashVersion,
                     (image->kind == kFirmwareRom ? offer.RomVersion : offer.FlashVersion).c_str(),
                     10);
        window.ShowDeviceInfo(DeviceInfoText(state.Ui, type, romVersion, flashVersion));
    }
    if (burned == 0)
        return false;
    ReportOutcome(state, window, texts.MsgInfo2);
    return true;
}

} // namespace

bool InternetUpgrade(MainState& state, IUpgradeWindow& window) {
    // The controls are disabled while any operation runs; a click that slipped through changes
    // nothing.
    if (state.BusyMode != 0)
        return false;
    if (!state.InternetConnected) {
        ShowTextMessage(state, state.Texts.MsgError16);
        return false;
    }
    state.LastOutcome.clear();
    // The port is the upgrade's from the first request to the last block, downloads included;
    // another operation holding it means this click slipped through.
    PortLease port;
    if (state.Uart != nullptr) {
        port = state.Uart->Claim(PortOperation::InternetUpgrade);
        if (!port)
            return false;
    }
    // The upload recorder must not read the replies meant for the upgrade.
    window.SetUartReadDebugTimerEnabled(false);
    window.SetUpgradeBusy(kInternetUpgradeBusyMode);
    const bool finished = RunSteps(state, window, port);
    // The end, on every path.
    state.DownloadPhase = 0;
    window.SetUpgradeBusy(0);
    port.Release();
    // Finds the ScanTool again (pulled or restarted meanwhile), restores the status line and
    // the upload recorder's poll.
    window.CheckConnection();
    RestateOutcome(state, window);
    return finished;
}
