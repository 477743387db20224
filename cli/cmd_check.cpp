// quillon-cli check: what the update server offers against the ScanTool's versions.
#include "cli/commands.h"

#include "core/text_fill.h"
#include "upgrade/internet_upgrade.h"

namespace {

// One image's record: the version on the ScanTool, the version the server offers, where the
// offer's file is, its size, and whether the offer is newer.
nlohmann::json ImageJson(const std::string& device, const std::string& version,
                         const std::string& path, std::int32_t size, bool newer) {
    return {{"device_version", device},
            {"server_version", version},
            {"path", path},
            {"size", size},
            {"newer", newer}};
}

} // namespace

// Both the ROM and FLASH records are nested under keys of their own, beside the device's type and
// subtype.
nlohmann::json UpgradeCheckJson(const UpgradeCheck& check) {
    const UpgradeOffer& offer = check.Offer;
    return {{"type", check.Type},
            {"subtype", check.Subtype},
            {"rom", ImageJson(check.RomVersion, offer.RomVersion, offer.RomPath, offer.RomSize,
                              check.RomNewer)},
            {"flash", ImageJson(check.FlashVersion, offer.FlashVersion, offer.FlashPath,
                                offer.FlashSize, check.FlashNewer)}};
}

int RunCheck(CliSession& session) {
    if (!session.OpenScanTool())
        return NoScanTool(session);
    MainState& state = session.State();
    UpgradeCheck check;
    bool ok = false;
    // Without an internet connection the window's error message is shown and ok stays false. The
    // JSON document then holds only the port, and the exit status is kExitFailed.
    if (!state.InternetConnected) {
        ShowTextMessage(state, state.Texts.MsgError16);
    } else {
        // The command lease is held only for the duration of the check and is released when the
        // else block ends.
        PortLease port = state.Uart->Claim(PortOperation::Command);
        ok = CheckUpgradeOffer(state, session.Window(), port, check);
    }
    if (ok) {
        const CliTexts& t = session.Texts();
        auto line = [&](const char16_t* name, const std::string& device, const std::string& server,
                        bool newer) {
            session.Out().Result(
                FillArguments(t.CliCheckImage, {name, FromUtf8(device), FromUtf8(server),
                                                newer ? t.CliCheckNewer : t.CliCheckCurrent}));
        };
        line(u"ROM", check.RomVersion, check.Offer.RomVersion, check.RomNewer);
        line(u"FLASH", check.FlashVersion, check.Offer.FlashVersion, check.FlashNewer);
    }
    if (session.Options().Json) {
        nlohmann::json document = {{"port", session.PortPath()}};
        // update merges the check's keys into the document, beside "port".
        if (ok)
            document.update(UpgradeCheckJson(check));
        EmitDocument(session, std::move(document), ok);
    }
    return session.Finish(ok ? kExitOk : kExitFailed);
}
