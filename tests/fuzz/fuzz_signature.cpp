// Any bytes as a signature file, a public key file and the signed message: the parsers never
// read past their input, every text they accept round-trips its fields, and checking a signature
// (over bytes or a firmware comment) never crashes.  The input is split at the first two NUL
// bytes: signature, key, message.
#include "upgrade/firmware_signature.h"
#include "upgrade/minisign.h"

#include <cstdint>
#include <string_view>

namespace {

std::string_view Next(std::string_view& rest) {
    const std::size_t end = rest.find('\0');
    const std::string_view part = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return part;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 16384)
        return 0;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view signatureText = Next(rest);
    const std::string_view keyText = Next(rest);
    const std::string_view message = rest;

    const auto key = minisign::ParsePublicKey(keyText);
    const auto signature = minisign::ParseSignature(signatureText);
    if (signature) {
        if (signatureText.size() > minisign::kMaxSignatureFileSize ||
            signature->trustedComment.size() > signatureText.size())
            __builtin_trap();
        if (key) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
            minisign::Verify(*signature, *key, {bytes, message.size()});
        }
        if (const auto binding = ParseFirmwareComment(signature->trustedComment)) {
            // A comment that parses is the comment its fields make.
            if (FirmwareComment(*binding) != signature->trustedComment)
                __builtin_trap();
        }
    }
    return 0;
}
