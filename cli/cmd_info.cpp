// quillon-cli info and id: the maintenance queries of the Local Upgrade page, with its rules.
#include "cli/commands.h"

#include "upgrade/device_tools.h"

#include <algorithm>

namespace {

// The value of --set in place of the Set ID box: taken as typed, also when longer than the box
// would have let it be, so that the ID check refuses it instead of a silent cut.
class GivenInput final : public IInputBox {
public:
    explicit GivenInput(std::u16string text) : text_(std::move(text)) {}
    bool InputString(const std::u16string&, std::u16string& text, int) override {
        text = text_;
        return true;
    }

private:
    std::u16string text_;
};

// Lines "label  value" with the values in one column.
void PrintTable(Console& out, const std::vector<std::pair<std::u16string, std::u16string>>& rows) {
    std::size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.first.size());
    for (const auto& [label, value] : rows)
        out.Result(label + u":" + std::u16string(width - label.size() + 2, u' ') + value);
}

std::u16string Number(unsigned value) {
    return FromUtf8(std::to_string(value));
}

} // namespace

int RunInfo(CliSession& session) {
    if (!session.OpenScanTool())
        return NoScanTool(session);
    GivenInput noInput(u"");
    DeviceTools tools(session.State(), session.Window(), noInput);
    DeviceVersion version;
    const bool ok = tools.ReadVersion(version);
    nlohmann::json document = {{"port", session.PortPath()}, {"com", session.ComPort()}};
    if (ok) {
        const CliTexts& t = session.Texts();
        PrintTable(session.Out(), {{t.CliInfoType, version.Type},
                                   {t.CliInfoSubtype, version.Subtype},
                                   {t.CliInfoRom, version.RomVersion},
                                   {t.CliInfoFlash, version.FlashVersion},
                                   {t.CliInfoRomBlock, Number(version.RomBlockSize)},
                                   {t.CliInfoFlashBlock, Number(version.FlashBlockSize)}});
        document.update({{"type", Utf8(version.Type)},
                         {"subtype", Utf8(version.Subtype)},
                         {"rom_version", Utf8(version.RomVersion)},
                         {"flash_version", Utf8(version.FlashVersion)},
                         {"rom_block_size", version.RomBlockSize},
                         {"flash_block_size", version.FlashBlockSize}});
    }
    if (session.Options().Json)
        EmitDocument(session, std::move(document), ok);
    return session.Finish(ok ? kExitOk : kExitFailed);
}

int RunId(CliSession& session, const std::optional<std::string>& newId) {
    if (!session.OpenScanTool())
        return NoScanTool(session);
    GivenInput input(FromUtf8(newId.value_or("")));
    DeviceTools tools(session.State(), session.Window(), input);
    nlohmann::json document = {{"port", session.PortPath()}};
    bool ok = false;
    if (newId) {
        ok = tools.SetId();
        // The ID as checked and written: without the blanks around it.
        document["id"] = Utf8(TrimBlanks(FromUtf8(*newId)));
        document["set"] = ok;
    } else {
        std::u16string id;
        ok = tools.ReadId(id);
        if (ok) {
            session.Out().Result(id);
            document["id"] = Utf8(id);
        }
    }
    if (session.Options().Json)
        EmitDocument(session, std::move(document), ok);
    return session.Finish(ok ? kExitOk : kExitFailed);
}
