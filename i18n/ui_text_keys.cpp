#include "i18n/ui_text_keys.h"

#include "i18n/language_loader.h"

#include <vector>

const std::array<UiTextKey, 41> kUiTextKeys = {{
    {"MsgCloseDuringOperation", u"The ScanTool is still being upgraded or queried. Closing the program now can leave the ScanTool unusable. Close anyway?", &UiTexts::MsgCloseDuringOperation},
    {"ButtonCloseAnyway", u"Close anyway", &UiTexts::ButtonCloseAnyway},
    {"ButtonKeepWorking", u"Keep working", &UiTexts::ButtonKeepWorking},
    {"ButtonSettings", u"Language settings", &UiTexts::ButtonSettings},
    {"ButtonMinimize", u"Minimize", &UiTexts::ButtonMinimize},
    {"ButtonClose", u"Close", &UiTexts::ButtonClose},
    {"LabelDeviceInfo", u"ScanTool %1: ROM %2, FLASH %3", &UiTexts::LabelDeviceInfo},
    {"MsgBurnNotice", u"Burning: do not unplug the ScanTool and do not close the program.", &UiTexts::MsgBurnNotice},
    {"GaugeName", u"Progress", &UiTexts::GaugeName},
    {"MsgUploadStored", u"Upload from the ScanTool stored in %1", &UiTexts::MsgUploadStored},
    {"LabelPrintWaiting", u"Waiting for the ScanTool to print...", &UiTexts::LabelPrintWaiting},
    {"ReportName", u"Report", &UiTexts::ReportName},
    {"ChartAxisTime", u"Time", &UiTexts::ChartAxisTime},
    {"ChartAxisVoltage", u"Voltage (V)", &UiTexts::ChartAxisVoltage},
    {"ChartMinMax", u"Voltage Min=%1V and Max=%2V", &UiTexts::ChartMinMax},
    {"ChartSaveTitle", u"Save chart curve to file ...", &UiTexts::ChartSaveTitle},
    {"ChartSlider", u"Scroll the curve", &UiTexts::ChartSlider},
    {"FileTypeBitmap", u"Bitmap files", &UiTexts::FileTypeBitmap},
    {"FileTypePng", u"PNG image", &UiTexts::FileTypePng},
    {"FileTypeCsv", u"CSV samples", &UiTexts::FileTypeCsv},
    {"FileTypeText", u"Text file", &UiTexts::FileTypeText},
    {"FileTypeWord", u"Word document", &UiTexts::FileTypeWord},
    {"FileTypeRtf", u"RTF", &UiTexts::FileTypeRtf},
    {"DtcSearchName", u"Search trouble codes", &UiTexts::DtcSearchName},
    {"DtcColumnItems", u"Items", &UiTexts::DtcColumnItems},
    {"DtcColumnContents", u"Contents", &UiTexts::DtcColumnContents},
    {"LabelLocalUpgrade", u"Local Upgrade", &UiTexts::LabelLocalUpgrade},
    {"LabelManual", u"Manual", &UiTexts::LabelManual},
    {"LabelManualHint", u"Double click to open the selected file!", &UiTexts::LabelManualHint},
    {"LocalRowRom", u"Upgrade MCU", &UiTexts::LocalRowRom},
    {"LocalRowFlash", u"Upgrade FLASH", &UiTexts::LocalRowFlash},
    {"LocalRowLogo", u"Upgrade LOGO or LOGO+FLASH", &UiTexts::LocalRowLogo},
    {"ButtonSelectFile", u"Select file", &UiTexts::ButtonSelectFile},
    {"ButtonUpdate", u"Update", &UiTexts::ButtonUpdate},
    {"LabelUpgrading", u"Upgrading......", &UiTexts::LabelUpgrading},
    {"ButtonQueryVersion", u"Query Version", &UiTexts::ButtonQueryVersion},
    {"ButtonQueryId", u"Query ID", &UiTexts::ButtonQueryId},
    {"ButtonSetId", u"Set ID", &UiTexts::ButtonSetId},
    {"FileTypeRom", u"ROM files", &UiTexts::FileTypeRom},
    {"FileTypeFlash", u"FLASH files", &UiTexts::FileTypeFlash},
    {"FileTypeAll", u"All files", &UiTexts::FileTypeAll},
}};

UiTexts EnglishUiTexts() {
    UiTexts texts;
    for (const UiTextKey& entry : kUiTextKeys)
        texts.*entry.field = entry.englishDefault;
    return texts;
}

UiTexts ReadUiTexts(const std::string& iniPath, int languageNumber) {
    std::vector<LanguageTextKey> keys;
    for (const UiTextKey& entry : kUiTextKeys)
        keys.push_back({entry.key, entry.englishDefault});
    const std::vector<std::u16string> values = ReadLanguageTexts(iniPath, languageNumber, keys);
    UiTexts texts = EnglishUiTexts();
    for (std::size_t i = 0; i < kUiTextKeys.size() && i < values.size(); ++i)
        texts.*kUiTextKeys[i].field = values[i];
    return texts;
}
