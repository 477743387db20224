#pragma once
// What the upgrade tests share: one test update server for a whole suite, and a scratch folder
// that stands in for the temporary folder.
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/update_server_harness.h"

namespace quillon::test {

// A fresh folder under /tmp, removed with everything in it when this goes.  With `asTmpDir` it
// also stands in for the temporary folder (TMPDIR) meanwhile.
class ScratchDir {
public:
    explicit ScratchDir(bool asTmpDir = false);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<ScopedEnv> tmpdir_;
};

// Deterministic bytes of an image.
std::vector<std::uint8_t> ImageBytes(std::size_t size, std::uint32_t seed);

// The bytes of a file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::string& path);

// One running update server for the tests of a suite: images a.rom (1000 bytes) and b.fls (3000
// bytes), offered by default as ROM 1.0.2 and FLASH 2.0.1; faults cleared before each test.
// Plain HTTP, or https with a certificate of a test authority that QUILLON_CA_FILE names for the
// test's duration.
class UpdateServerFixture {
protected:
    // Starts the server of this transport unless it runs, clears its faults (use ASSERT_NO_FATAL_
    // FAILURE around it).
    void UseServer(bool secure);
    static void StopServer() { server_.reset(); }

    static UpdateServerHarness& Server() { return *server_; }
    // The requests the server logged since this test began.
    std::vector<ServerRequest> NewRequests() const;

private:
    static std::unique_ptr<UpdateServerHarness> server_;
    static bool secure_;
    std::size_t requestsBefore_ = 0;
    std::unique_ptr<ScopedEnv> caFile_;
};

// Over plain HTTP.
class UpdateServerSuite : public testing::Test, protected UpdateServerFixture {
protected:
    static void TearDownTestSuite() { StopServer(); }
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseServer(false)); }
};

// Each test once per transport: INSTANTIATE_TEST_SUITE_P(, Suite, kBothTransports,
// TransportName).
enum class Transport { Http, Https };
inline const auto kBothTransports = testing::Values(Transport::Http, Transport::Https);
std::string TransportName(const testing::TestParamInfo<Transport>& info);
inline void PrintTo(Transport transport, std::ostream* out) {
    *out << (transport == Transport::Https ? "https" : "http");
}

class TransportServerSuite : public testing::TestWithParam<Transport>,
                             protected UpdateServerFixture {
protected:
    static void TearDownTestSuite() { StopServer(); }
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseServer(Secure())); }
    bool Secure() const { return GetParam() == Transport::Https; }
};

} // namespace quillon::test
