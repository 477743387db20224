#include "tests/upgrade/upgrade_test_util.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quillon::test {

std::unique_ptr<UpdateServerHarness> UpdateServerFixture::server_;
bool UpdateServerFixture::secure_ = false;

std::string TransportName(const testing::TestParamInfo<Transport>& info) {
    return info.param == Transport::Https ? "Https" : "Http";
}

ScratchDir::ScratchDir(bool asTmpDir) {
    char pattern[] = "/tmp/quillon-test-XXXXXX";
    if (::mkdtemp(pattern))
        path_ = pattern;
    if (asTmpDir)
        tmpdir_ = std::make_unique<ScopedEnv>("TMPDIR", path_);
}

ScratchDir::~ScratchDir() {
    tmpdir_.reset();
    std::error_code ec;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ec);
}

std::vector<std::uint8_t> ImageBytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void UpdateServerFixture::UseServer(bool secure) {
    if (!server_ || secure_ != secure) {
        server_ = std::make_unique<UpdateServerHarness>();
        secure_ = secure;
        ASSERT_TRUE(server_->AddImage("a.rom", ImageBytes(1000, 1)));
        ASSERT_TRUE(server_->AddImage("b.fls", ImageBytes(3000, 2)));
        if (secure) {
            ASSERT_TRUE(server_->MakeCertificates()) << server_->Error();
        }
        ASSERT_TRUE(server_->Start(secure ? server_->TlsArgs() : std::vector<std::string>{}))
            << server_->Error();
        ASSERT_TRUE(server_->Offer("default", "1.0.2", "a.rom", "2.0.1", "b.fls"));
    }
    caFile_.reset();
    if (secure)
        caFile_ = std::make_unique<ScopedEnv>("QUILLON_CA_FILE", server_->CaFile());
    ASSERT_TRUE(server_->Clear()) << server_->Error();
    ASSERT_TRUE(server_->Ok("set trailer=1"));
    requestsBefore_ = server_->Requests().size();
}

std::vector<ServerRequest> UpdateServerFixture::NewRequests() const {
    auto all = server_->Requests();
    all.erase(all.begin(),
              all.begin() + static_cast<std::ptrdiff_t>(std::min(requestsBefore_, all.size())));
    return all;
}

} // namespace quillon::test
