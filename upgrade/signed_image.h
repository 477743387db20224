#pragma once
// The signature step of both upgrades.  With a trusted key present, an image from the update
// server is burned only when a trusted key signed it for this ScanTool, this kind and this version;
// a local file that has a signature beside it only when that signature holds (the version aside).
// Without any trusted key every image passes, as it always did.
#include <string>

#include "upgrade/firmware_signature.h"

struct MainState;

// The check of a downloaded image: fetches "<serverPath>.minisig" from the update server into the
// temporary folder beside the image (at most 4 KiB; the window stays alive and a close request
// cancels) and checks it over the downloaded file exactly as served, an MD5 trailer included.
// True when the image may be burned; otherwise false after one message that names the image and
// the reason.
bool AcceptDownloadedImage(MainState& state, const std::string& serverPath,
                           const std::string& localPath, const FirmwareBinding& binding);

// The check of a file chosen on the Local Upgrade page: "<path>.minisig" beside it is checked over
// the file as stored.  A file without one passes: the user chose it.  False after the message.
bool AcceptLocalImage(const MainState& state, const std::string& path,
                      const FirmwareBinding& binding);

// Reads a signature file of at most minisign::kMaxSignatureFileSize bytes; a longer one gives
// that many bytes and one more, so that it fails to parse.  Nothing when it cannot be read.
std::optional<std::string> ReadSignatureFile(const std::string& path);
