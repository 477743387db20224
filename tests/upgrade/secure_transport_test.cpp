// https to the update server: certificates that must not be accepted, and a secure request that
// a server redirects to plain http.
#include "upgrade/secure_transport.h"

#include "core/main_state.h"
#include "tests/support/window_doubles.h"
#include "tests/upgrade/upgrade_test_util.h"
#include "upgrade/download.h"
#include "upgrade/update_server.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using quillon::test::ImageBytes;
using quillon::test::ScopedEnv;
using quillon::test::ScopedUpdateHost;
using quillon::test::UpdateServerHarness;

const std::string kRom = "/quillon/images/a.rom";

class SecureTransportTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        state.MessageBox = &messages;
        state.Pump = &pump;
        ASSERT_TRUE(certificates_.MakeCertificates()) << certificates_.Error();
    }
    // A TLS server with one of the test certificates, holding a.rom and an offer.
    std::unique_ptr<UpdateServerHarness> TlsServer(const std::string& certificate) {
        auto server = std::make_unique<UpdateServerHarness>();
        EXPECT_TRUE(server->AddImage("a.rom", ImageBytes(100, 1)));
        EXPECT_TRUE(server->Start(certificates_.TlsArgs(certificate))) << server->Error();
        EXPECT_TRUE(server->Offer("default", "1.0.2", "a.rom", "2.0.1", "a.rom"));
        return server;
    }
    // The offer, then the download of a.rom: true when both went through.
    bool AskAndDownload() {
        UpgradeOffer offer;
        const bool asked = RequestUpgradeOffer(state, "ABC", "2", offer);
        const bool downloaded = !DownloadFirmwareFile(state, kRom, 148).empty();
        return asked && downloaded;
    }

    UpdateServerHarness certificates_; // only its authority and certificates are used
    MainState state;
    RecordingMessages messages;
    TestPump pump;
    quillon::test::ScratchDir scratch_{true}; // the temporary folder
    const std::string dir_ = scratch_.Path();
};

TEST_F(SecureTransportTest, ACertificateThatDoesNotVerifyRefusesTheServer) {
    const auto ours = std::optional(certificates_.CaFile());
    struct Case {
        const char* certificate;
        std::optional<std::string> caFile;
        const char* reason; // part of what the library says
    };
    const Case cases[] = {
        {"wrong-name", ours, "no alternative certificate subject name"},
        {"expired", ours, "expired"},
        {"untrusted", ours, "local issuer"},
        // Without the test seam the system's store decides, and it has never heard of the test
        // authority.
        {"server", std::nullopt, "local issuer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.certificate);
        const auto server = TlsServer(c.certificate);
        ScopedUpdateHost host(*server);
        ScopedEnv ca("QUILLON_CA_FILE", c.caFile);
        messages.shown.clear();
        EXPECT_FALSE(AskAndDownload());
        const std::string hostPort = server->HostPort();
        const std::u16string lead = u"The connection to the update server https://" +
                                    std::u16string(hostPort.begin(), hostPort.end()) +
                                    u" was refused: its certificate could not be verified (";
        ASSERT_EQ(messages.shown.size(), 2u); // the question and the download
        for (const std::u16string& shown : messages.shown) {
            EXPECT_EQ(shown.substr(0, lead.size()), lead);
            const std::string text(shown.begin(), shown.end());
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
        EXPECT_TRUE(server->Requests().empty()); // no request ever reached it
        EXPECT_FALSE(fs::exists(dir_ + "/a.rom"));
    }
    // The good certificate of the test authority.
    const auto server = TlsServer("server");
    ScopedUpdateHost host(*server);
    ScopedEnv ca("QUILLON_CA_FILE", ours);
    messages.shown.clear();
    EXPECT_TRUE(AskAndDownload());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(HttpsRequest("https://" + server->HostPort() + "/nothing", "", nullptr, 0, 5000), 0);
}

TEST_F(SecureTransportTest, ARedirectFromHttpsToHttpIsRefused) {
    const auto secure = TlsServer("server");
    UpdateServerHarness plain;
    ASSERT_TRUE(plain.AddImage("a.rom", ImageBytes(100, 1)));
    ASSERT_TRUE(plain.Start()) << plain.Error();
    ASSERT_TRUE(plain.Offer("default", "1.0.2", "a.rom", "2.0.1", "a.rom"));
    ScopedUpdateHost host(*secure);
    ScopedEnv ca("QUILLON_CA_FILE", certificates_.CaFile());

    ASSERT_TRUE(secure->Fault("redirect scheme=http port=" + std::to_string(plain.Port())));
    EXPECT_FALSE(AskAndDownload());
    ASSERT_EQ(messages.shown.size(), 2u);
    const std::string first(messages.shown[0].begin(), messages.shown[0].end());
    EXPECT_EQ(first.rfind("The update server https://" + secure->HostPort() +
                              " redirected a secure connection to an address that is not secure "
                              "(http://127.0.0.1:" +
                              std::to_string(plain.Port()) + "/quillon/kv_checkupgrade.php?",
                          0),
              0u)
        << first;
    EXPECT_TRUE(plain.Requests().empty());
    EXPECT_FALSE(fs::exists(dir_ + "/a.rom"));

    // Redirects that stay on https are followed.
    ASSERT_TRUE(secure->Clear());
    ASSERT_TRUE(secure->Fault("redirect hops=2"));
    messages.shown.clear();
    EXPECT_TRUE(AskAndDownload());
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
