#include "core/security_texts.h"

const std::array<SecurityTextKey, 13> kSecurityTextKeys = {{
    {"MsgTlsCertificate",
     u"The connection to the update server %1 was refused: its certificate could not be "
     u"verified (%2).",
     &SecurityTexts::MsgTlsCertificate},
    {"MsgTlsRedirect",
     u"The update server %1 redirected a secure connection to an address that is not secure "
     u"(%2); the redirection was refused.",
     &SecurityTexts::MsgTlsRedirect},
    {"MsgSigRefused", u"The firmware image %1 was not burned.", &SecurityTexts::MsgSigRefused},
    {"MsgSigMissing",
     u"The update server offers no signature for it, and this computer burns signed images only.",
     &SecurityTexts::MsgSigMissing},
    {"MsgSigUnavailable", u"Its signature could not be downloaded.",
     &SecurityTexts::MsgSigUnavailable},
    {"MsgSigMalformed", u"Its signature file is damaged or is not a signature.",
     &SecurityTexts::MsgSigMalformed},
    {"MsgSigUntrusted", u"It is signed with a key that this computer does not trust.",
     &SecurityTexts::MsgSigUntrusted},
    {"MsgSigInvalid",
     u"Its signature does not match its contents: the image was changed after it was signed.",
     &SecurityTexts::MsgSigInvalid},
    {"MsgSigUnreadable", u"The image file cannot be read.", &SecurityTexts::MsgSigUnreadable},
    {"MsgSigNotFirmware", u"Its signature does not say which ScanTool and which image it is for.",
     &SecurityTexts::MsgSigNotFirmware},
    {"MsgSigWrongDevice", u"It is signed for another ScanTool (%1), not for this one (%2).",
     &SecurityTexts::MsgSigWrongDevice},
    {"MsgSigWrongKind", u"It is signed as a %1 image, not as a %2 image.",
     &SecurityTexts::MsgSigWrongKind},
    {"MsgSigWrongVersion", u"It is signed as version %1, but was offered as version %2.",
     &SecurityTexts::MsgSigWrongVersion},
}};

SecurityTexts EnglishSecurityTexts() {
    SecurityTexts texts;
    for (const SecurityTextKey& entry : kSecurityTextKeys)
        texts.*entry.field = entry.englishDefault;
    return texts;
}
