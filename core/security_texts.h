#pragma once
// The texts that explain a refused firmware channel: a server whose certificate or redirect was
// not accepted, and an image whose signature was not.  Read from lang.ini like the StringTable;
// %1, %2 stand for the values named at each field.
#include <array>
#include <string>

struct SecurityTexts {
    std::u16string MsgTlsCertificate;  // %1 the server, %2 the reason the library gives
    std::u16string MsgTlsRedirect;     // %1 the server, %2 the address it redirected to
    std::u16string MsgSigRefused;      // %1 the image; the reason follows on the next line
    std::u16string MsgSigMissing;      // the server has no signature for the image
    std::u16string MsgSigUnavailable;  // the signature could not be downloaded
    std::u16string MsgSigMalformed;    // the signature file does not parse
    std::u16string MsgSigUntrusted;    // signed by a key that is not trusted
    std::u16string MsgSigInvalid;      // the signature does not verify
    std::u16string MsgSigUnreadable;   // the image file cannot be read
    std::u16string MsgSigNotFirmware;  // the trusted comment is not a firmware comment
    std::u16string MsgSigWrongDevice;  // %1 the device signed for, %2 this ScanTool
    std::u16string MsgSigWrongKind;    // %1 the kind signed for, %2 the kind to burn
    std::u16string MsgSigWrongVersion; // %1 the version signed for, %2 the version offered
};

struct SecurityTextKey {
    const char* key;
    const char16_t* englishDefault;
    std::u16string SecurityTexts::*field;
};
extern const std::array<SecurityTextKey, 13> kSecurityTextKeys;

SecurityTexts EnglishSecurityTexts();
