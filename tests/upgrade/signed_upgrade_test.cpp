// Signed images in both upgrades against the simulated ScanTool: the internet upgrade with a test
// update server that signs what it serves (over HTTP and https) and every way its signatures can
// go wrong, and the Local Upgrade page with a signature beside the chosen file.
#include "upgrade/internet_upgrade.h"
#include "upgrade/local_upgrade.h"

#include "tests/device/scantool_fixture.h"
#include "tests/upgrade/signing_test_util.h"
#include "tests/upgrade/upgrade_test_util.h"
#include "tests/upgrade/upgrade_window_double.h"
#include "upgrade/firmware_signature.h"

#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using quillon::test::ImageBytes;
using quillon::test::ScopedEnv;
using quillon::test::ScratchDir;
using quillon::test::Transport;
using quillon::test::UpdateServerHarness;

constexpr std::size_t kRomSize = 3000;
constexpr std::size_t kFlashSize = 4000;
const std::vector<std::string> kWholeRun = {"debug timer off", "busy 10", "busy 0", "check"};
const std::u16string kFinished = u"Upgrade finished!";

class SignedInternetUpgradeTest : public ScanToolTest,
                                  public testing::WithParamInterface<Transport> {
protected:
    void SetUp() override {
        const bool secure = GetParam() == Transport::Https;
        if (!server_ || secure_ != secure) {
            server_ = std::make_unique<UpdateServerHarness>();
            secure_ = secure;
            ASSERT_TRUE(server_->AddImage("a.rom", ImageBytes(kRomSize, 1)));
            ASSERT_TRUE(server_->AddImage("b.fls", ImageBytes(kFlashSize, 2)));
            std::vector<std::string> args = server_->SigningArgs();
            if (secure) {
                ASSERT_TRUE(server_->MakeCertificates()) << server_->Error();
                const auto tls = server_->TlsArgs();
                args.insert(args.end(), tls.begin(), tls.end());
            }
            ASSERT_TRUE(server_->Start(args)) << server_->Error();
        }
        ASSERT_TRUE(server_->Clear());
        ASSERT_TRUE(server_->Ok("set trailer=1"));
        ASSERT_TRUE(server_->Offer("default", "1.0.2", "a.rom", "2.0.1", "b.fls"));
        tmp_ = std::make_unique<ScratchDir>(true);
        env_.push_back(std::make_unique<quillon::test::ScopedUpdateHost>(*server_));
        env_.push_back(
            std::make_unique<ScopedEnv>("QUILLON_TRUSTED_KEYS", server_->TrustedKeyDir()));
        env_.push_back(std::make_unique<ScopedEnv>(
            "QUILLON_CA_FILE", secure ? std::optional(server_->CaFile()) : std::nullopt));
        StartScanTool();
        state.MessageBox = &messages;
        state.InternetConnected = true;
        UseProgress();
    }
    void TearDown() override {
        env_.clear();
        tmp_.reset();
    }
    static void TearDownTestSuite() { server_.reset(); }

    void NextRun() {
        messages.shown.clear();
        window.calls.clear();
        logBefore_ = sim.Log().size();
        requestsBefore_ = server_->Requests().size();
    }
    // Whether anything of an image reached the ScanTool since the run began: a size notice or
    // a block.
    bool AnythingBurned() {
        const auto log = sim.Log();
        for (std::size_t i = logBefore_; i < log.size(); ++i)
            if (log[i].dir == quillon::test::SimFrame::Dir::Received &&
                (log[i].code == 0x0303 || log[i].code == 0x0403))
                return true;
        return false;
    }
    // The server paths asked since the run began, without their queries.
    std::vector<std::string> Asked() const {
        std::vector<std::string> paths;
        const auto all = server_->Requests();
        for (std::size_t i = requestsBefore_; i < all.size(); ++i)
            paths.push_back(all[i].target.substr(0, all[i].target.find('?')));
        return paths;
    }

    static std::unique_ptr<UpdateServerHarness> server_;
    static bool secure_;
    RecordingMessages messages;
    RecordingUpgradeWindow window{state};
    std::unique_ptr<ScratchDir> tmp_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::size_t logBefore_ = 0;
    std::size_t requestsBefore_ = 0;
};

std::unique_ptr<UpdateServerHarness> SignedInternetUpgradeTest::server_;
bool SignedInternetUpgradeTest::secure_ = false;

TEST_P(SignedInternetUpgradeTest, ImagesSignedForThisScanToolAreBurned) {
    // The signature covers the file as served, with or without the digest trailer.
    for (const bool trailer : {true, false}) {
        SCOPED_TRACE(trailer ? "trailer" : "no trailer");
        ASSERT_TRUE(server_->Ok(trailer ? "set trailer=1" : "set trailer=0"));
        NextRun();
        EXPECT_TRUE(InternetUpgrade(state, window));
        EXPECT_EQ(messages.shown, std::vector<std::u16string>{kFinished});
        EXPECT_EQ(window.calls, kWholeRun);
        EXPECT_EQ(Asked(), (std::vector<std::string>{
                               "/quillon/kv_checkupgrade.php", "/quillon/images/a.rom",
                               "/quillon/images/a.rom.minisig", "/quillon/images/b.fls",
                               "/quillon/images/b.fls.minisig"}));
        EXPECT_EQ(sim.Image(1), ImageBytes(kRomSize, 1));
        EXPECT_EQ(sim.Image(2), ImageBytes(kFlashSize, 2));
    }
}

TEST_P(SignedInternetUpgradeTest, ASignatureThatDoesNotHoldBurnsNothing) {
    const std::string rom = "target=/quillon/images/a.rom.minisig";
    const std::string flash = "target=/quillon/images/b.fls.minisig";
    const std::u16string romRefused = u"The firmware image a.rom was not burned.\n";
    const std::u16string flashRefused = u"The firmware image b.fls was not burned.\n";
    const std::pair<std::string, std::u16string> cases[] = {
        {"sig-missing " + rom,
         romRefused + u"The update server offers no signature for it, and this computer burns "
                      u"signed images only."},
        {"sig-untrusted",
         romRefused + u"It is signed with a key that this computer does not trust."},
        // The good ROM image is not burned either when the FLASH image fails.
        {"sig-other-bytes " + flash, flashRefused + u"Its signature does not match its contents: "
                                                    u"the image was changed after it was signed."},
        {"sig-comment type=KV200",
         romRefused +
             u"It is signed for another ScanTool (KV200 STD), not for this one (KV100 STD)."},
        {"sig-comment kind=flash " + rom,
         romRefused + u"It is signed as a FLASH image, not as a ROM image."},
        // An old signed image offered as the new version.
        {"sig-comment version=1.0.1 " + rom,
         romRefused + u"It is signed as version 1.0.1, but was offered as version 1.0.2."},
        {"sig-comment text=timestamp:1700000000",
         romRefused + u"Its signature does not say which ScanTool and which image it is for."},
        {"sig-huge", romRefused + u"Its signature file is damaged or is not a signature."},
        {"sig-truncate", romRefused + u"Its signature file is damaged or is not a signature."},
        {"status code=500 target=signatures",
         romRefused + u"Its signature could not be downloaded."},
    };
    for (const auto& [fault, message] : cases) {
        SCOPED_TRACE(fault);
        ASSERT_TRUE(server_->Clear());
        ASSERT_TRUE(server_->Fault(fault));
        NextRun();
        EXPECT_FALSE(InternetUpgrade(state, window));
        EXPECT_EQ(messages.shown, std::vector<std::u16string>{message});
        EXPECT_FALSE(AnythingBurned());
        EXPECT_EQ(window.calls, kWholeRun);
        EXPECT_EQ(state.BusyMode, 0u);
        EXPECT_EQ(state.DownloadPhase, 0);
    }
    // A signature file of 1 MiB is not read past its first 4 KiB.
    ASSERT_TRUE(server_->Clear());
    ASSERT_TRUE(server_->Fault("sig-huge " + rom));
    fs::remove(tmp_->Path() + "/a.rom.minisig");
    NextRun();
    EXPECT_FALSE(InternetUpgrade(state, window));
    EXPECT_FALSE(fs::exists(tmp_->Path() + "/a.rom.minisig"));
}

TEST_P(SignedInternetUpgradeTest, WithoutATrustedKeyUnsignedImagesAreBurnedAsBefore) {
    ScratchDir noKeys;
    ScopedEnv keys("QUILLON_TRUSTED_KEYS", noKeys.Path());
    ASSERT_TRUE(server_->Fault("sig-missing"));
    NextRun();
    EXPECT_TRUE(InternetUpgrade(state, window));
    EXPECT_EQ(messages.shown, std::vector<std::u16string>{kFinished});
    EXPECT_EQ(Asked(),
              (std::vector<std::string>{"/quillon/kv_checkupgrade.php", "/quillon/images/a.rom",
                                        "/quillon/images/b.fls"}));
}

INSTANTIATE_TEST_SUITE_P(, SignedInternetUpgradeTest, quillon::test::kBothTransports,
                         quillon::test::TransportName);

class SignedLocalUpgradeTest : public ScanToolTest {
protected:
    void SetUp() override {
        StartScanTool();
        state.MessageBox = &messages;
        UseProgress();
        ASSERT_TRUE(
            quillon::test::WriteTextFile(keys_.Path() + "/publisher.pub", key_.PublicKeyFile()));
        image_ = ImageBytes(1500, 4);
        path_ = sim.ScratchDir() + "/image.fls";
        ASSERT_TRUE(quillon::test::WriteTextFile(path_, std::string(image_.begin(), image_.end())));
    }
    void Sign(const std::string& comment) {
        ASSERT_TRUE(
            quillon::test::WriteTextFile(path_ + kSignatureSuffix, key_.Sign(image_, comment)));
    }
    // The device commands of the last burn, repeats folded.
    std::vector<std::uint16_t> Codes(std::size_t from) {
        std::vector<std::uint16_t> codes;
        const auto log = sim.Log();
        for (std::size_t i = from; i < log.size(); ++i)
            if (log[i].dir == quillon::test::SimFrame::Dir::Received && log[i].error.empty() &&
                (codes.empty() || codes.back() != log[i].code))
                codes.push_back(log[i].code);
        return codes;
    }

    RecordingMessages messages;
    RecordingUpgradeWindow window{state};
    ScratchDir keys_;
    ScopedEnv trust_{"QUILLON_TRUSTED_KEYS", keys_.Path()};
    quillon::test::TestSigningKey key_;
    std::vector<std::uint8_t> image_;
    std::string path_;
};

TEST_F(SignedLocalUpgradeTest, ASignatureBesideTheFileMustHoldTheVersionAside) {
    const std::vector<std::uint16_t> burned = {0x0103, 0x0203, 0x0303, 0x0403};
    struct Case {
        const char* what;
        std::string signature; // "" for none
        std::vector<std::u16string> messages;
    };
    const std::u16string refused = u"The firmware image image.fls was not burned.\n";
    const Case cases[] = {
        {"signed for this ScanTool, any version",
         "quillon-firmware type=KV100 subtype=STD kind=flash version=0.0.1",
         {kFinished}},
        {"no signature: the user chose the file", "", {kFinished}},
        {"signed as ROM",
         "quillon-firmware type=KV100 subtype=STD kind=rom version=1",
         {refused + u"It is signed as a ROM image, not as a FLASH image."}},
        {"signed for another ScanTool",
         "quillon-firmware type=KV9 subtype=STD kind=flash version=1",
         {refused + u"It is signed for another ScanTool (KV9 STD), not for this one (KV100 STD)."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path_ + kSignatureSuffix);
        if (!c.signature.empty())
            Sign(c.signature);
        messages.shown.clear();
        const std::size_t from = sim.Log().size();
        EXPECT_EQ(LocalBurn(state, window, 2, path_), c.messages.back() == kFinished);
        EXPECT_EQ(messages.shown, c.messages);
        // A refused file is refused before the ScanTool hears of it.
        EXPECT_EQ(Codes(from),
                  c.messages.back() == kFinished ? burned : std::vector<std::uint16_t>{0x0103});
        EXPECT_EQ(state.BusyMode, 0u);
    }
    // A damaged signature refuses; without trusted keys it is not looked at.
    ASSERT_TRUE(quillon::test::WriteTextFile(path_ + kSignatureSuffix, "garbage"));
    messages.shown.clear();
    EXPECT_FALSE(LocalBurn(state, window, 2, path_));
    EXPECT_EQ(messages.shown,
              std::vector<std::u16string>{refused +
                                          u"Its signature file is damaged or is not a signature."});
    ScratchDir empty;
    ScopedEnv noKeys("QUILLON_TRUSTED_KEYS", empty.Path());
    messages.shown.clear();
    EXPECT_TRUE(LocalBurn(state, window, 2, path_));
    EXPECT_EQ(sim.Image(2), image_);
}

} // namespace
