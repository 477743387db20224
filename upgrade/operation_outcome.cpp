#include "upgrade/operation_outcome.h"

#include "core/main_state.h"
#include "core/text_fill.h"
#include "device/sync_uart.h"
#include "platform/text_codec.h"
#include "upgrade/upgrade_window.h"

#include <cstring>

namespace {

// A NUL-padded 10-byte field of the ScanTool as text.
std::u16string Field(const char* field) {
    return platform::Latin1ToUtf16(std::string(field, ::strnlen(field, 10)));
}

} // namespace

void ReportOutcome(MainState& state, IUpgradeWindow& window, const std::u16string& text) {
    state.LastOutcome = text;
    window.SetStatusText(text);
    ShowTextMessage(state, text);
}

void RestateOutcome(const MainState& state, IUpgradeWindow& window) {
    if (!state.LastOutcome.empty() && state.Uart != nullptr && state.Uart->Active())
        window.SetStatusText(state.LastOutcome);
}

std::u16string DeviceInfoText(const UiTexts& texts, const char* type, const char* romVersion,
                              const char* flashVersion) {
    return DeviceInfoText(texts, Field(type), Field(romVersion), Field(flashVersion));
}

std::u16string DeviceInfoText(const UiTexts& texts, const std::u16string& type,
                              const std::u16string& romVersion,
                              const std::u16string& flashVersion) {
    return FillArguments(texts.LabelDeviceInfo, {type, romVersion, flashVersion});
}
