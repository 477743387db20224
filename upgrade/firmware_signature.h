#pragma once
// Signed firmware images: a signature by a trusted key over the image file, whose trusted comment
// binds it to one use, "quillon-firmware type=<type> subtype=<subtype> kind=<kind>
// version=<version>".  So an image signed for another ScanTool, a FLASH image offered as ROM, or
// an old image offered as a new version is refused.  Window-free: the result is a code that the
// callers turn into a message with SignatureMessage.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/security_texts.h"
#include "upgrade/trusted_keys.h"

// A signature file lies beside its image under the image's name with this ending.
inline constexpr const char* kSignatureSuffix = ".minisig";
inline constexpr std::string_view kFirmwareCommentPrefix = "quillon-firmware";

// What a signature must bind an image to.
struct FirmwareBinding {
    std::string Type; // the ScanTool's type and subtype as its device information gives them
    std::string Subtype;
    std::string Kind;                   // "rom", "flash" or "logo"
    std::optional<std::string> Version; // the version offered; none for a local file
};

// "rom", "flash" or "logo" for FirmwareKind 1, 2, 3; "" for any other.
const char* FirmwareKindName(std::uint8_t kind);

// The trusted comment for `binding` (an absent version is written empty).
std::string FirmwareComment(const FirmwareBinding& binding);

// The fields of a trusted comment in exactly that form (the fields in that order, each value
// running to the next field's " name="; the version to the end); nothing for any other comment.
std::optional<FirmwareBinding> ParseFirmwareComment(std::string_view comment);

enum class SignatureStatus {
    Verified,     // a trusted key signed this image for this use
    Missing,      // the server has no signature for the image
    Unavailable,  // the signature could not be fetched
    Malformed,    // the signature file is no signature (or longer than 4 KiB)
    Untrusted,    // signed by a key that is not trusted
    Invalid,      // the signature does not verify: other bytes, or a changed comment
    Unreadable,   // the image file cannot be read
    NotFirmware,  // verified, but the trusted comment is not a firmware comment
    WrongDevice,  // verified, but for another type or subtype
    WrongKind,    // verified, but for another kind of image
    WrongVersion, // verified, but for another version than offered
};

struct SignatureResult {
    SignatureStatus Status = SignatureStatus::Malformed;
    FirmwareBinding SignedFor; // what the verified comment said (Wrong* results)
};

// Checks the signature text over the image file at `imagePath` (its bytes exactly as stored)
// with the keys of `trusted`, then the trusted comment against `expected`.
SignatureResult CheckFirmwareSignature(const std::string& imagePath, std::string_view signature,
                                       const TrustedKeys& trusted, const FirmwareBinding& expected);

// The message for a result other than Verified: the image `imageName` was not burned, and why.
std::u16string SignatureMessage(const SignatureResult& result, const FirmwareBinding& expected,
                                std::string_view imageName, const SecurityTexts& texts);
