#pragma once
// Keys and minisign signatures made at test time with libsodium, for tests that need many
// signatures of their own choosing (the format itself is checked against the minisign tool in
// minisign_test.cpp).
#include <cstdint>
#include <string>
#include <vector>

#include "upgrade/minisign.h"

namespace quillon::test {

class TestSigningKey {
public:
    TestSigningKey(); // a fresh key pair with a random key id
    const minisign::PublicKey& Public() const { return public_; }
    // The public key file's text, as the minisign tool writes it.
    std::string PublicKeyFile() const;
    // A signature file over `data` with `trustedComment`.
    std::string Sign(const std::vector<std::uint8_t>& data, const std::string& trustedComment,
                     minisign::Algorithm algorithm = minisign::Algorithm::Prehashed) const;

private:
    minisign::PublicKey public_;
    std::vector<std::uint8_t> secret_;
};

// Writes `text` to `path`; false when it cannot.
bool WriteTextFile(const std::string& path, const std::string& text);

} // namespace quillon::test
