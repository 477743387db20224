/*
 * Pairs each command-line text's lang.ini key with its English wording and with the CliTexts
 * member it fills. EnglishCliTexts turns the pairs into a CliTexts holding only the English
 * wordings.
 */
#include "cli/cli_texts.h"

#include "core/text_table.h"

// There are 26 entries, one for each CliTexts member, and the header declares the same count.
// Adding a text means adding a member, an entry here, and raising both counts. The %n markers in
// each wording must keep the meanings noted at the member.
const std::array<CliTextKey, 26> kCliTextKeys = {{
    {"CliNoScanToolAt", u"No ScanTool is plugged in at %1.", &CliTexts::CliNoScanToolAt},
    {"CliPortOk", u"ok", &CliTexts::CliPortOk},
    {"CliPortDenied", u"permission denied", &CliTexts::CliPortDenied},
    {"CliPortBusy", u"busy: in use by %1", &CliTexts::CliPortBusy},
    {"CliPortFailed", u"cannot be opened: %1", &CliTexts::CliPortFailed},
    {"CliInfoType", u"Type", &CliTexts::CliInfoType},
    {"CliInfoSubtype", u"Subtype", &CliTexts::CliInfoSubtype},
    {"CliInfoRom", u"ROM version", &CliTexts::CliInfoRom},
    {"CliInfoFlash", u"FLASH version", &CliTexts::CliInfoFlash},
    {"CliInfoRomBlock", u"ROM block size", &CliTexts::CliInfoRomBlock},
    {"CliInfoFlashBlock", u"FLASH block size", &CliTexts::CliInfoFlashBlock},
    {"CliCheckImage", u"%1: %2 on the ScanTool, %3 on the update server (%4)",
     &CliTexts::CliCheckImage},
    {"CliCheckNewer", u"newer", &CliTexts::CliCheckNewer},
    {"CliCheckCurrent", u"not newer", &CliTexts::CliCheckCurrent},
    {"CliConfirmBurn", u"Burn %1 into the ScanTool? Do not unplug it while it burns. [y/N]",
     &CliTexts::CliConfirmBurn},
    {"CliYesAnswers", u"y,yes", &CliTexts::CliYesAnswers},
    {"CliNotBurned", u"Nothing was burned.", &CliTexts::CliNotBurned},
    {"CliNeedYes",
     u"Standard input is not a terminal, so nobody can be asked before burning: add --yes to "
     u"burn without asking.",
     &CliTexts::CliNeedYes},
    {"CliStopped", u"Stopped by %1.", &CliTexts::CliStopped},
    {"CliTimeLeft", u"%1 left", &CliTexts::CliTimeLeft},
    {"CliUploadWaiting", u"Waiting for the ScanTool to upload (Ctrl+C ends)...",
     &CliTexts::CliUploadWaiting},
    {"CliUploadStored", u"Upload from the ScanTool stored in %1 (%2 bytes).",
     &CliTexts::CliUploadStored},
    {"CliUploadTimeout", u"No upload arrived within %1 s.", &CliTexts::CliUploadTimeout},
    {"CliCaptureWaiting", u"Waiting for the ScanTool to print (Ctrl+C ends)...",
     &CliTexts::CliCaptureWaiting},
    {"CliCaptureWave", u"Waveform %1: %2 samples. %3", &CliTexts::CliCaptureWave},
    {"CliNoDtcDatabase", u"The trouble-code database %1 cannot be read.",
     &CliTexts::CliNoDtcDatabase},
}};

// Each member is filled with the English wording its entry names. Texts read from lang.ini are
// applied elsewhere, through the same key table.
CliTexts EnglishCliTexts() {
    return EnglishTextTable<CliTexts>(kCliTextKeys);
}
