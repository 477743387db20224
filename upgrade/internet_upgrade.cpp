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

} // namespace

bool CheckUpgradeOffer(MainState& state, IUpgradeWindow& window, PortLease& port,
                       UpgradeCheck& check) {
    const StringTable& texts = state.Texts;
    char type[11] = {};
    char subtype[11] = {};
    char romVersion[11] = {};
    char flashVersion[11] = {};
    if (!RequestDeviceInfo(state, port, type, subtype, romVersion, flashVersion))
        return Fail(state, window, texts.MsgError13);
    window.ShowDeviceInfo(DeviceInfoText(state.Ui, type, romVersion, flashVersion));
    check.Type = type;
    check.Subtype = subtype;
    check.RomVersion = romVersion;
    check.FlashVersion = flashVersion;
    if (!RequestUpgradeOffer(state, type, subtype, check.Offer))
        return Fail(state, window, texts.MsgError15);
    check.RomNewer = CompareVersions(check.Offer.RomVersion, romVersion) > 0;
    check.FlashNewer = CompareVersions(check.Offer.FlashVersion, flashVersion) > 0;
    return true;
}

namespace {

// An image in the temporary folder, and the signature fetched beside it.
void RecordDownload(UpgradeReport& report, const std::string& localPath) {
    if (localPath.empty())
        return;
    report.Downloads.push_back(localPath);
    report.Downloads.push_back(localPath + kSignatureSuffix);
}

// Steps 4 to 20 of a run.
UpgradeOutcome RunSteps(MainState& state, IUpgradeWindow& window, PortLease& port,
                        UpgradeReport& report) {
    const StringTable& texts = state.Texts;
    UpgradeCheck& check = report.Check;
    if (!CheckUpgradeOffer(state, window, port, check))
        return UpgradeOutcome::Failed;
    const UpgradeOffer& offer = check.Offer;

    Image rom{kFirmwareRom,
              check.RomNewer,
              offer.RomPath,
              offer.RomSize,
              &StringTable::MsgInfo3,
              &StringTable::MsgError18,
              &StringTable::MsgError27,
              &StringTable::MsgError28,
              &StringTable::MsgError8};
    Image flash{kFirmwareFlash,           check.FlashNewer,         offer.FlashPath,
                offer.FlashSize,          &StringTable::MsgInfo4,   &StringTable::MsgError19,
                &StringTable::MsgError29, &StringTable::MsgError30, &StringTable::MsgError9};
    rom.binding = {check.Type, check.Subtype, FirmwareKindName(kFirmwareRom), offer.RomVersion};
    flash.binding = {check.Type, check.Subtype, FirmwareKindName(kFirmwareFlash),
                     offer.FlashVersion};
    const auto imageCount = static_cast<std::uint8_t>(int{rom.newer} + int{flash.newer});
    // Sent even when nothing is newer: the ScanTool learns the server's versions either way.
    if (!NotifyLatestVersion(state, port, check.Type.c_str(), check.Subtype.c_str(),
                             offer.RomVersion.c_str(), offer.FlashVersion.c_str(), imageCount)) {
        Fail(state, window, texts.MsgError12);
        return UpgradeOutcome::Failed;
    }
    if (imageCount == 0) {
        ReportOutcome(state, window, texts.MsgError17);
        return UpgradeOutcome::NothingNewer;
    }

    // Both downloads and both checks come before any burn, so a bad FLASH image keeps the ROM
    // image from being burned too.
    if (rom.newer) {
        if (flash.newer) {
            // Both downloads share one gauge run.
            state.DownloadPhase = 1;
            state.RomDownloadSize = offer.RomSize;
            state.FlashDownloadSize = offer.FlashSize;
        }
        const bool fetched = Fetch(state, window, rom, state.RomDownloadSize);
        RecordDownload(report, rom.localPath);
        if (!fetched)
            return UpgradeOutcome::Failed;
        // Both images would land under one name in the temporary folder: the checked ROM image
        // moves aside, so that the FLASH download cannot take its place.
        if (flash.newer && FileName(rom.serverPath) == FileName(flash.serverPath)) {
            const std::string aside = rom.localPath + ".rom";
            if (std::rename(rom.localPath.c_str(), aside.c_str()) != 0) {
                Fail(state, window, texts.MsgError18);
                return UpgradeOutcome::Failed;
            }
            rom.localPath = aside;
            RecordDownload(report, aside);
        }
    }
    if (flash.newer) {
        if (state.DownloadPhase != 0)
            state.DownloadPhase = 2;
        const bool fetched = Fetch(state, window, flash, state.FlashDownloadSize);
        RecordDownload(report, flash.localPath);
        if (!fetched)
            return UpgradeOutcome::Failed;
    }
    if (!window.ConfirmBurn(check))
        return UpgradeOutcome::Declined;

    std::string romNow = check.RomVersion;
    std::string flashNow = check.FlashVersion;
    // ROM before FLASH, each announced right before its blocks.  A refused size notice skips
    // only that image; a failed burn ends the run.
    for (const Image* image : {&rom, &flash}) {
        if (!image->newer)
            continue;
        if (!NotifyFirmwareSize(state, port, image->kind, image->burnSize)) {
            ShowTextMessage(state, texts.MsgError11);
            continue;
        }
        if (!BurnImage(state, port, image->kind, image->localPath)) {
            Fail(state, window, texts.*image->burnFailed);
            return UpgradeOutcome::Failed;
        }
        report.Burned.push_back(image->kind);
        // The ScanTool now holds the offered version.
        (image->kind == kFirmwareRom ? romNow : flashNow) =
            image->kind == kFirmwareRom ? offer.RomVersion : offer.FlashVersion;
        window.ShowDeviceInfo(
            DeviceInfoText(state.Ui, check.Type.c_str(), romNow.c_str(), flashNow.c_str()));
    }
    if (report.Burned.empty())
        return UpgradeOutcome::Failed;
    ReportOutcome(state, window, texts.MsgInfo2);
    return UpgradeOutcome::Finished;
}

} // namespace

bool InternetUpgrade(MainState& state, IUpgradeWindow& window, UpgradeReport* report) {
    UpgradeReport own;
    UpgradeReport& run = report != nullptr ? *report : own;
    run = {};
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
    run.Outcome = RunSteps(state, window, port, run);
    // The end, on every path.
    state.DownloadPhase = 0;
    window.SetUpgradeBusy(0);
    port.Release();
    // Finds the ScanTool again (pulled or restarted meanwhile), restores the status line and
    // the upload recorder's poll.
    window.CheckConnection();
    RestateOutcome(state, window);
    return run.Outcome == UpgradeOutcome::Finished;
}
