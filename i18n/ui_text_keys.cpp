/*
 * Maps each UiTexts member to its key in lang.ini and reads them all for one language. A
 * default-constructed UiTexts supplies the English defaults. The read goes through
 * ReadLanguageTexts, so a live LanguageFileSession's parsed copy serves it, and a missing key or
 * an unreadable file falls back to the default.
 */
#include "i18n/ui_text_keys.h"

#include "i18n/language_loader.h"

#include <vector>

// Each entry pairs a lang.ini key with the UiTexts member it fills; ReadUiTexts copies the results
// back in this order.
const std::array<UiTextKey, 42> kUiTextKeys = {{
    {"MsgCloseDuringOperation", &UiTexts::MsgCloseDuringOperation},
    {"ButtonCloseAnyway", &UiTexts::ButtonCloseAnyway},
    {"ButtonKeepWorking", &UiTexts::ButtonKeepWorking},
    {"ButtonSettings", &UiTexts::ButtonSettings},
    {"ButtonMinimize", &UiTexts::ButtonMinimize},
    {"ButtonClose", &UiTexts::ButtonClose},
    {"LabelDeviceInfo", &UiTexts::LabelDeviceInfo},
    {"MsgBurnNotice", &UiTexts::MsgBurnNotice},
    {"GaugeName", &UiTexts::GaugeName},
    {"MsgUploadStored", &UiTexts::MsgUploadStored},
    {"LabelPrintWaiting", &UiTexts::LabelPrintWaiting},
    {"ReportName", &UiTexts::ReportName},
    {"ChartAxisTime", &UiTexts::ChartAxisTime},
    {"ChartAxisVoltage", &UiTexts::ChartAxisVoltage},
    {"ChartMinMax", &UiTexts::ChartMinMax},
    {"ChartSaveTitle", &UiTexts::ChartSaveTitle},
    {"ChartSlider", &UiTexts::ChartSlider},
    {"FileTypeBitmap", &UiTexts::FileTypeBitmap},
    {"FileTypePng", &UiTexts::FileTypePng},
    {"FileTypeCsv", &UiTexts::FileTypeCsv},
    {"FileTypeText", &UiTexts::FileTypeText},
    {"FileTypeWord", &UiTexts::FileTypeWord},
    {"FileTypeRtf", &UiTexts::FileTypeRtf},
    {"DtcSearchName", &UiTexts::DtcSearchName},
    {"DtcColumnItems", &UiTexts::DtcColumnItems},
    {"DtcColumnContents", &UiTexts::DtcColumnContents},
    {"LabelLocalUpgrade", &UiTexts::LabelLocalUpgrade},
    {"LabelManual", &UiTexts::LabelManual},
    {"LabelManualHint", &UiTexts::LabelManualHint},
    {"TipPageMenu", &UiTexts::TipPageMenu},
    {"LocalRowRom", &UiTexts::LocalRowRom},
    {"LocalRowFlash", &UiTexts::LocalRowFlash},
    {"LocalRowLogo", &UiTexts::LocalRowLogo},
    {"ButtonSelectFile", &UiTexts::ButtonSelectFile},
    {"ButtonUpdate", &UiTexts::ButtonUpdate},
    {"LabelUpgrading", &UiTexts::LabelUpgrading},
    {"ButtonQueryVersion", &UiTexts::ButtonQueryVersion},
    {"ButtonQueryId", &UiTexts::ButtonQueryId},
    {"ButtonSetId", &UiTexts::ButtonSetId},
    {"FileTypeRom", &UiTexts::FileTypeRom},
    {"FileTypeFlash", &UiTexts::FileTypeFlash},
    {"FileTypeAll", &UiTexts::FileTypeAll},
}};

// A default-constructed UiTexts holds the English texts; it is built once, on first use.
std::u16string EnglishDefault(const UiTextKey& entry) {
    static const UiTexts english;
    return english.*entry.field;
}

UiTexts ReadUiTexts(const std::string& iniPath, int languageNumber) {
    // Static so that the c_str pointers handed to ReadLanguageTexts stay valid for the whole call.
    static const UiTexts english;
    std::vector<LanguageTextKey> keys;
    for (const UiTextKey& entry : kUiTextKeys)
        keys.push_back({entry.key, (english.*entry.field).c_str()});
    const std::vector<std::u16string> values = ReadLanguageTexts(iniPath, languageNumber, keys);
    UiTexts texts;
    // ReadLanguageTexts returns one value per key. Bounding by both sizes keeps the copy inside
    // both arrays.
    for (std::size_t i = 0; i < kUiTextKeys.size() && i < values.size(); ++i)
        texts.*kUiTextKeys[i].field = values[i];
    return texts;
}
