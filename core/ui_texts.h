#pragma once
// The window's texts beyond the StringTable: captions of the pages that have no tab, the title
// buttons' names, the chart's titles, the dialogs' file types, and the texts that say what an
// operation is doing or how it ended.  Read from lang.ini with English defaults
// (i18n/ui_text_keys.h).
#include <string>

struct UiTexts {
    // Closing while an operation owns the ScanTool's port.
    std::u16string MsgCloseDuringOperation;
    std::u16string ButtonCloseAnyway;
    std::u16string ButtonKeepWorking;
    // The title buttons, for screen readers.
    std::u16string ButtonSettings;
    std::u16string ButtonMinimize;
    std::u16string ButtonClose;
    // Internet Upgrade page.
    std::u16string LabelDeviceInfo; // %1 type, %2 ROM version, %3 FLASH version
    std::u16string MsgBurnNotice;
    std::u16string GaugeName;
    std::u16string MsgUploadStored; // %1 the file
    // Print page.
    std::u16string LabelPrintWaiting;
    std::u16string ReportName;
    std::u16string ChartAxisTime;
    std::u16string ChartAxisVoltage;
    std::u16string ChartMinMax; // %1 minimum, %2 maximum
    std::u16string ChartSaveTitle;
    std::u16string ChartSlider;
    std::u16string FileTypeBitmap;
    std::u16string FileTypePng;
    std::u16string FileTypeCsv;
    std::u16string FileTypeText;
    std::u16string FileTypeWord;
    std::u16string FileTypeRtf;
    // DTC page.
    std::u16string DtcSearchName;
    std::u16string DtcColumnItems;
    std::u16string DtcColumnContents;
    // The pages without a tab.
    std::u16string LabelLocalUpgrade;
    std::u16string LabelManual;
    std::u16string LabelManualHint;
    std::u16string LocalRowRom;
    std::u16string LocalRowFlash;
    std::u16string LocalRowLogo;
    std::u16string ButtonSelectFile;
    std::u16string ButtonUpdate;
    std::u16string LabelUpgrading;
    std::u16string ButtonQueryVersion;
    std::u16string ButtonQueryId;
    std::u16string ButtonSetId;
    std::u16string FileTypeRom;
    std::u16string FileTypeFlash;
    std::u16string FileTypeAll;
};
