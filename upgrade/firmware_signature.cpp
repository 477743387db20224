#include "upgrade/firmware_signature.h"

#include <algorithm>
#include <cctype>

#include "core/text_fill.h"
#include "platform/text_codec.h"

namespace {

using platform::Utf8OrLatin1ToUtf16;

constexpr std::string_view kFields[] = {" type=", " subtype=", " kind=", " version="};

std::u16string Upper(const std::string& kind) {
    std::string text = kind;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return Utf8OrLatin1ToUtf16(text);
}

} // namespace

const char* FirmwareKindName(std::uint8_t kind) {
    switch (kind) {
    case 1:
        return "rom";
    case 2:
        return "flash";
    case 3:
        return "logo";
    default:
        return "";
    }
}

std::string FirmwareComment(const FirmwareBinding& binding) {
    return std::string(kFirmwareCommentPrefix) + " type=" + binding.Type +
           " subtype=" + binding.Subtype + " kind=" + binding.Kind +
           " version=" + binding.Version.value_or("");
}

std::optional<FirmwareBinding> ParseFirmwareComment(std::string_view comment) {
    if (!comment.starts_with(kFirmwareCommentPrefix))
        return std::nullopt;
    comment.remove_prefix(kFirmwareCommentPrefix.size());
    std::string values[4];
    for (std::size_t i = 0; i < 4; ++i) {
        if (!comment.starts_with(kFields[i]))
            return std::nullopt;
        comment.remove_prefix(kFields[i].size());
        const std::size_t end = i + 1 < 4 ? comment.find(kFields[i + 1]) : comment.size();
        if (end == std::string_view::npos)
            return std::nullopt;
        values[i] = std::string(comment.substr(0, end));
        comment.remove_prefix(end);
    }
    return FirmwareBinding{values[0], values[1], values[2], values[3]};
}

SignatureResult CheckFirmwareSignature(const std::string& imagePath, std::string_view signature,
                                       const TrustedKeys& trusted,
                                       const FirmwareBinding& expected) {
    minisign::Signature parsed;
    switch (minisign::CheckFile(imagePath, signature, trusted.Keys, &parsed)) {
    case minisign::FileCheck::Valid:
        break;
    case minisign::FileCheck::Malformed:
        return {SignatureStatus::Malformed, {}};
    case minisign::FileCheck::UnknownKey:
        return {SignatureStatus::Untrusted, {}};
    case minisign::FileCheck::BadSignature:
        return {SignatureStatus::Invalid, {}};
    case minisign::FileCheck::Unreadable:
        return {SignatureStatus::Unreadable, {}};
    }
    // The comment is authentic from here on.
    const std::optional<FirmwareBinding> signedFor = ParseFirmwareComment(parsed.trustedComment);
    if (!signedFor)
        return {SignatureStatus::NotFirmware, {}};
    SignatureStatus status = SignatureStatus::Verified;
    if (signedFor->Type != expected.Type || signedFor->Subtype != expected.Subtype)
        status = SignatureStatus::WrongDevice;
    else if (signedFor->Kind != expected.Kind)
        status = SignatureStatus::WrongKind;
    else if (expected.Version && signedFor->Version != expected.Version)
        status = SignatureStatus::WrongVersion;
    return {status, *signedFor};
}

std::u16string SignatureMessage(const SignatureResult& result, const FirmwareBinding& expected,
                                std::string_view imageName, const SecurityTexts& texts) {
    const FirmwareBinding& got = result.SignedFor;
    std::u16string reason;
    switch (result.Status) {
    case SignatureStatus::Verified:
        return {};
    case SignatureStatus::Missing:
        reason = texts.MsgSigMissing;
        break;
    case SignatureStatus::Unavailable:
        reason = texts.MsgSigUnavailable;
        break;
    case SignatureStatus::Malformed:
        reason = texts.MsgSigMalformed;
        break;
    case SignatureStatus::Untrusted:
        reason = texts.MsgSigUntrusted;
        break;
    case SignatureStatus::Invalid:
        reason = texts.MsgSigInvalid;
        break;
    case SignatureStatus::Unreadable:
        reason = texts.MsgSigUnreadable;
        break;
    case SignatureStatus::NotFirmware:
        reason = texts.MsgSigNotFirmware;
        break;
    case SignatureStatus::WrongDevice:
        reason = FillArguments(texts.MsgSigWrongDevice,
                               {Utf8OrLatin1ToUtf16(got.Type + " " + got.Subtype),
                                Utf8OrLatin1ToUtf16(expected.Type + " " + expected.Subtype)});
        break;
    case SignatureStatus::WrongKind:
        reason = FillArguments(texts.MsgSigWrongKind, {Upper(got.Kind), Upper(expected.Kind)});
        break;
    case SignatureStatus::WrongVersion:
        reason = FillArguments(texts.MsgSigWrongVersion,
                               {Utf8OrLatin1ToUtf16(got.Version.value_or("")),
                                Utf8OrLatin1ToUtf16(expected.Version.value_or(""))});
        break;
    }
    return FillArguments(texts.MsgSigRefused, {Utf8OrLatin1ToUtf16(std::string(imageName))}) +
           u"\n" + reason;
}
