#include "tests/upgrade/signing_test_util.h"

#include <fstream>
#include <sodium.h>

namespace quillon::test {

namespace {

std::string Base64(const std::uint8_t* bytes, std::size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1); // the terminating zero
    return text;
}

} // namespace

TestSigningKey::TestSigningKey() : secret_(crypto_sign_SECRETKEYBYTES) {
    if (sodium_init() < 0)
        std::abort();
    crypto_sign_keypair(public_.key.data(), secret_.data());
    randombytes_buf(public_.keyId.data(), public_.keyId.size());
}

std::string TestSigningKey::PublicKeyFile() const {
    std::vector<std::uint8_t> bytes = {'E', 'd'};
    bytes.insert(bytes.end(), public_.keyId.begin(), public_.keyId.end());
    bytes.insert(bytes.end(), public_.key.begin(), public_.key.end());
    return "untrusted comment: test public key\n" + Base64(bytes.data(), bytes.size()) + "\n";
}

std::string TestSigningKey::Sign(const std::vector<std::uint8_t>& data,
                                 const std::string& trustedComment,
                                 minisign::Algorithm algorithm) const {
    const bool prehashed = algorithm == minisign::Algorithm::Prehashed;
    std::vector<std::uint8_t> message = data;
    if (prehashed) {
        const minisign::Digest digest = minisign::Blake2b512(data);
        message.assign(digest.begin(), digest.end());
    }
    std::vector<std::uint8_t> head = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
    head.insert(head.end(), public_.keyId.begin(), public_.keyId.end());
    std::uint8_t signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, message.data(), message.size(), secret_.data());
    head.insert(head.end(), signature, signature + sizeof signature);
    std::vector<std::uint8_t> global(signature, signature + sizeof signature);
    global.insert(global.end(), trustedComment.begin(), trustedComment.end());
    std::uint8_t globalSignature[crypto_sign_BYTES];
    crypto_sign_detached(globalSignature, nullptr, global.data(), global.size(), secret_.data());
    return "untrusted comment: signature from a test key\n" + Base64(head.data(), head.size()) +
           "\ntrusted comment: " + trustedComment + "\n" +
           Base64(globalSignature, sizeof globalSignature) + "\n";
}

bool WriteTextFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

} // namespace quillon::test
