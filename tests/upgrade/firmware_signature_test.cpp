// What a firmware signature must say, where the trusted keys come from, and the messages of a
// refusal.
#include "upgrade/firmware_signature.h"

#include "platform/paths.h"
#include "tests/support/scoped_env.h"
#include "tests/upgrade/signing_test_util.h"
#include "tests/upgrade/upgrade_test_util.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using quillon::test::TestSigningKey;
using quillon::test::WriteTextFile;

const FirmwareBinding kRom{"KV100", "STD", "rom", "2.4.0"};

class FirmwareSignatureTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        image_ = quillon::test::ImageBytes(5000, 9);
        imagePath_ = dir_ + "/a.rom";
        ASSERT_TRUE(WriteTextFile(imagePath_, std::string(image_.begin(), image_.end())));
        trusted_.Keys.push_back(key_.Public());
        trusted_.Files.push_back("key.pub");
    }
    SignatureResult Check(const std::string& signature, const FirmwareBinding& expected = kRom) {
        return CheckFirmwareSignature(imagePath_, signature, trusted_, expected);
    }

    quillon::test::ScratchDir scratch_;
    const std::string dir_ = scratch_.Path();
    std::vector<std::uint8_t> image_;
    std::string imagePath_;
    TestSigningKey key_;
    TrustedKeys trusted_;
};

TEST_F(FirmwareSignatureTest, TheTrustedCommentBindsDeviceKindAndVersion) {
    EXPECT_EQ(FirmwareComment(kRom),
              "quillon-firmware type=KV100 subtype=STD kind=rom version=2.4.0");
    struct Case {
        std::string comment;
        FirmwareBinding expected;
        SignatureStatus status;
    };
    const FirmwareBinding local{"KV100", "STD", "rom", std::nullopt};
    const Case cases[] = {
        {FirmwareComment(kRom), kRom, SignatureStatus::Verified},
        // A local file: any version.
        {FirmwareComment(kRom), local, SignatureStatus::Verified},
        {"quillon-firmware type=KV200 subtype=STD kind=rom version=2.4.0", kRom,
         SignatureStatus::WrongDevice},
        {"quillon-firmware type=KV100 subtype=PRO kind=rom version=2.4.0", kRom,
         SignatureStatus::WrongDevice},
        {"quillon-firmware type=KV100 subtype=STD kind=flash version=2.4.0", kRom,
         SignatureStatus::WrongKind},
        {"quillon-firmware type=KV100 subtype=STD kind=rom version=2.3.9", kRom,
         SignatureStatus::WrongVersion},
        // Versions are compared as texts: the offer names exactly what was signed.
        {"quillon-firmware type=KV100 subtype=STD kind=rom version=2.4", kRom,
         SignatureStatus::WrongVersion},
        // Blanks inside a value are the value's own.
        {"quillon-firmware type=KV 100 subtype=STD kind=rom version=1",
         {"KV 100", "STD", "rom", "1"},
         SignatureStatus::Verified},
        {"timestamp:1556193335\tfile:a.rom", kRom, SignatureStatus::NotFirmware},
        {"quillon-firmware subtype=STD type=KV100 kind=rom version=2.4.0", kRom,
         SignatureStatus::NotFirmware},
        {"quillon-firmware type=KV100 subtype=STD kind=rom", kRom, SignatureStatus::NotFirmware},
        {"quillon-firmwaretype=KV100 subtype=STD kind=rom version=2.4.0", kRom,
         SignatureStatus::NotFirmware},
    };
    for (const Case& c : cases) {
        const SignatureResult result = Check(key_.Sign(image_, c.comment), c.expected);
        EXPECT_EQ(result.Status, c.status) << c.comment;
    }
    // Both algorithms.
    EXPECT_EQ(Check(key_.Sign(image_, FirmwareComment(kRom), minisign::Algorithm::Legacy)).Status,
              SignatureStatus::Verified);
}

TEST_F(FirmwareSignatureTest, SignaturesThatDoNotHoldAreRefusedWithTheirReason) {
    const TestSigningKey stranger;
    auto other = image_;
    other[0] ^= 0x80;
    std::string changedComment = key_.Sign(image_, FirmwareComment(kRom));
    changedComment.replace(changedComment.find("version=2.4.0"), 13, "version=9.9.9");
    const std::string good = key_.Sign(image_, FirmwareComment(kRom));
    const std::pair<std::string, SignatureStatus> cases[] = {
        {stranger.Sign(image_, FirmwareComment(kRom)), SignatureStatus::Untrusted},
        {key_.Sign(other, FirmwareComment(kRom)), SignatureStatus::Invalid},
        {changedComment, SignatureStatus::Invalid},
        {good.substr(0, good.size() / 2), SignatureStatus::Malformed},
        {good + std::string(1 << 20, '#'), SignatureStatus::Malformed},
        {"", SignatureStatus::Malformed},
    };
    for (const auto& [signature, status] : cases)
        EXPECT_EQ(Check(signature).Status, status) << signature.substr(0, 200);
    EXPECT_EQ(CheckFirmwareSignature(dir_ + "/gone.rom", good, trusted_, kRom).Status,
              SignatureStatus::Unreadable);
}

TEST_F(FirmwareSignatureTest, TheMessageNamesTheImageAndTheReason) {
    const SecurityTexts texts = EnglishSecurityTexts();
    const auto message = [&](const std::string& comment) {
        return SignatureMessage(Check(key_.Sign(image_, comment)), kRom, "a.rom", texts);
    };
    EXPECT_EQ(message("quillon-firmware type=KV200 subtype=X kind=rom version=2.4.0"),
              u"The firmware image a.rom was not burned.\nIt is signed for another ScanTool "
              u"(KV200 X), not for this one (KV100 STD).");
    EXPECT_EQ(message("quillon-firmware type=KV100 subtype=STD kind=flash version=2.4.0"),
              u"The firmware image a.rom was not burned.\nIt is signed as a FLASH image, not as "
              u"a ROM image.");
    EXPECT_EQ(message("quillon-firmware type=KV100 subtype=STD kind=rom version=1.0"),
              u"The firmware image a.rom was not burned.\nIt is signed as version 1.0, but was "
              u"offered as version 2.4.0.");
    EXPECT_EQ(SignatureMessage({SignatureStatus::Missing, {}}, kRom, "a.rom", texts),
              u"The firmware image a.rom was not burned.\nThe update server offers no signature "
              u"for it, and this computer burns signed images only.");
    EXPECT_EQ(SignatureMessage({SignatureStatus::Verified, {}}, kRom, "a.rom", texts), u"");
}

TEST_F(FirmwareSignatureTest, TrustedKeysComeFromEveryKeyFolder) {
    const TestSigningKey first;
    const TestSigningKey second;
    fs::create_directories(dir_ + "/etc");
    fs::create_directories(dir_ + "/extra");
    ASSERT_TRUE(WriteTextFile(dir_ + "/etc/b.pub", second.PublicKeyFile()));
    ASSERT_TRUE(WriteTextFile(dir_ + "/etc/a.pub", first.PublicKeyFile()));
    ASSERT_TRUE(WriteTextFile(dir_ + "/etc/README", "not a key"));
    ASSERT_TRUE(WriteTextFile(dir_ + "/extra/broken.pub", "untrusted comment: x\nnot base64\n"));
    fs::create_directories(dir_ + "/extra/folder.pub");

    const TrustedKeys none = LoadTrustedKeysFrom({dir_ + "/missing"});
    EXPECT_FALSE(none.Present());
    const TrustedKeys keys = LoadTrustedKeysFrom({dir_ + "/etc", dir_ + "/missing"});
    ASSERT_EQ(keys.Keys.size(), 2u);
    EXPECT_EQ(keys.Keys[0].key, first.Public().key); // in name order
    EXPECT_EQ(keys.Keys[1].key, second.Public().key);
    // A damaged key file requires signatures all the same; it verifies nothing.
    const TrustedKeys broken = LoadTrustedKeysFrom({dir_ + "/extra"});
    EXPECT_TRUE(broken.Present());
    EXPECT_TRUE(broken.Keys.empty());

    // The folders: the administrator's, the shipped one, and the test seam.
    {
        quillon::test::ScopedEnv unset("QUILLON_TRUSTED_KEYS", std::nullopt);
        const auto dirs = platform::TrustedKeyDirs();
        ASSERT_EQ(dirs.size(), 2u);
        EXPECT_EQ(dirs[0], "/etc/quillon/keys/");
        EXPECT_EQ(dirs[1], platform::ShippedDataDir() + "keys/");
    }
    quillon::test::ScopedEnv seam("QUILLON_TRUSTED_KEYS", dir_ + "/etc");
    EXPECT_EQ(platform::TrustedKeyDirs().back(), dir_ + "/etc/");
    EXPECT_GE(LoadTrustedKeys().Keys.size(), 2u);
}

} // namespace
