#pragma once
// The window's texts beyond the StringTable: captions of the pages that have no tab, the title
// buttons' names, the chart's titles, the dialogs' file types, and the texts that say what an
// operation is doing or how it ended.  Each member starts as its English text,
// the default when lang.ini lacks its key (i18n/ui_text_keys.h).
#include <string>

struct UiTexts {
    // Closing while an operation owns the ScanTool's port.
    std::u16string MsgCloseDuringOperation =
        u"The ScanTool is still being upgraded or queried. Closing the program now can leave the "
        u"ScanTool unusable. Close anyway?";
    std::u16string ButtonCloseAnyway = u"Close anyway";
    std::u16string ButtonKeepWorking = u"Keep working";
    // The title buttons, for screen readers.
    std::u16string ButtonSettings = u"Language settings";
    std::u16string ButtonMinimize = u"Minimize";
    std::u16string ButtonClose = u"Close";
    // Internet Upgrade page.
    std::u16string LabelDeviceInfo =
        u"ScanTool %1: ROM %2, FLASH %3"; // %1 type, %2 ROM version, %3 FLASH version
    std::u16string MsgBurnNotice =
        u"Burning: do not unplug the ScanTool and do not close the program.";
    std::u16string GaugeName = u"Progress";
    std::u16string MsgUploadStored = u"Upload from the ScanTool stored in %1"; // %1 the file
    // Print page.
    std::u16string LabelPrintWaiting = u"Waiting for the ScanTool to print...";
    std::u16string ReportName = u"Report";
    std::u16string ChartAxisTime = u"Time";
    std::u16string ChartAxisVoltage = u"Voltage (V)";
    std::u16string ChartMinMax = u"Voltage Min=%1V and Max=%2V"; // %1 minimum, %2 maximum
    std::u16string ChartSaveTitle = u"Save chart curve to file ...";
    std::u16string ChartSlider = u"Scroll the curve";
    std::u16string FileTypeBitmap = u"Bitmap files";
    std::u16string FileTypePng = u"PNG image";
    std::u16string FileTypeCsv = u"CSV samples";
    std::u16string FileTypeText = u"Text file";
    std::u16string FileTypeWord = u"Word document";
    std::u16string FileTypeRtf = u"RTF";
    // DTC page.
    std::u16string DtcSearchName = u"Search trouble codes";
    std::u16string DtcColumnItems = u"Items";
    std::u16string DtcColumnContents = u"Contents";
    // The pages without a tab.
    std::u16string LabelLocalUpgrade = u"Local Upgrade";
    std::u16string LabelManual = u"Manual";
    std::u16string LabelManualHint = u"Double click to open the selected file!";
    // The settings button's tooltip: where the pages without a tab are found.
    std::u16string TipPageMenu = u"Right click on the title bar: %1, %2"; // %1, %2 the pages
    std::u16string LocalRowRom = u"Upgrade MCU";
    std::u16string LocalRowFlash = u"Upgrade FLASH";
    std::u16string LocalRowLogo = u"Upgrade LOGO or LOGO+FLASH";
    std::u16string ButtonSelectFile = u"Select file";
    std::u16string ButtonUpdate = u"Update";
    std::u16string LabelUpgrading = u"Upgrading......";
    std::u16string ButtonQueryVersion = u"Query Version";
    std::u16string ButtonQueryId = u"Query ID";
    std::u16string ButtonSetId = u"Set ID";
    std::u16string FileTypeRom = u"ROM files";
    std::u16string FileTypeFlash = u"FLASH files";
    std::u16string FileTypeAll = u"All files";
};
