#pragma once
// The commands of quillon-cli, one file each; each returns the process's exit status.
#include "cli/session.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

int RunDevices(CliSession& session);
int RunInfo(CliSession& session);
int RunCheck(CliSession& session);
int RunUpgrade(CliSession& session, bool yes);
// `kind` is "rom", "flash" or "logo".
int RunBurn(CliSession& session, const std::string& kind, const std::string& file);
int RunId(CliSession& session, const std::optional<std::string>& newId);

struct UploadOptions {
    std::string Out;    // empty: the program's upload file
    double Timeout = 0; // seconds; 0 waits until a signal
};
int RunReceiveUpload(CliSession& session, const UploadOptions& options);

struct CaptureOptions {
    std::string Text;    // the report's file; empty: standard output
    std::string Wave;    // the waveforms' CSV file; empty: none written
    double Duration = 0; // seconds; 0 runs until a signal
};
int RunCapture(CliSession& session, const CaptureOptions& options);

int RunDtc(CliSession& session, const std::vector<std::string>& words);

// The ScanTool and the offer of a check, as the JSON documents of check and upgrade give them.
struct UpgradeCheck;
nlohmann::json UpgradeCheckJson(const UpgradeCheck& check);

// Helpers of the commands' output.
std::string Utf8(std::u16string_view text);
std::u16string FromUtf8(std::string_view text);
// The document with "ok" and the messages shown, on standard output.
void EmitDocument(CliSession& session, nlohmann::json document, bool ok);
void EmitDocument(Console& out, nlohmann::json document, bool ok);
// The end of a command whose ScanTool could not be opened (its message is out): the document
// in JSON mode, and the exit status.
int NoScanTool(CliSession& session);
