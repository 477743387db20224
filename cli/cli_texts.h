#pragma once
// The command line's own texts, read from lang.ini like the window's; %1, %2 ... stand for the
// values named at each.
#include "core/text_table.h"

#include <array>
#include <string>

struct CliTexts {
    std::u16string CliNoScanToolAt; // %1 the port named with --port
    std::u16string CliPortOk;       // a port that opens
    std::u16string CliPortDenied;   // a port this user may not open
    std::u16string CliPortBusy;     // %1 the programs holding the port
    std::u16string CliPortFailed;   // %1 the system's reason
    std::u16string CliInfoType;     // the labels of the device information
    std::u16string CliInfoSubtype;
    std::u16string CliInfoRom;
    std::u16string CliInfoFlash;
    std::u16string CliInfoRomBlock;
    std::u16string CliInfoFlashBlock;
    std::u16string CliCheckImage;   // %1 ROM or FLASH, %2 the ScanTool's, %3 the server's, %4 below
    std::u16string CliCheckNewer;   // the server's image is newer
    std::u16string CliCheckCurrent; // it is not
    std::u16string CliConfirmBurn;  // %1 the images and versions to burn
    std::u16string CliYesAnswers;   // the answers that mean yes, separated by commas
    std::u16string CliNotBurned;    // the burn was not confirmed
    std::u16string CliNeedYes;      // no terminal to ask on
    std::u16string CliStopped;      // %1 the signal's name
    std::u16string CliTimeLeft;     // %1 the time, as minutes:seconds
    std::u16string CliUploadWaiting;  // receive-upload waits
    std::u16string CliUploadStored;   // %1 the file, %2 its size in bytes
    std::u16string CliUploadTimeout;  // %1 seconds
    std::u16string CliCaptureWaiting; // capture waits
    std::u16string
        CliCaptureWave; // %1 the capture's number, %2 its samples, %3 its minimum and maximum
    std::u16string CliNoDtcDatabase; // %1 the file looked for
};

using CliTextKey = TextKey<CliTexts>;
extern const std::array<CliTextKey, 26> kCliTextKeys;

CliTexts EnglishCliTexts();
