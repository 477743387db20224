#include "upgrade/minisign.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sodium.h>

namespace minisign {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
// A legacy signature needs the whole file in memory; an image is a few MiB at most.
constexpr long kMaxLegacyFileSize = 256L * 1024 * 1024;

bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// The text cut into lines at LF, each without its CR.  A final line end adds no empty line.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Only blank lines from `from` on.
bool RestIsBlank(const std::vector<std::string_view>& lines, std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (!lines[i].empty())
            return false;
    return true;
}

// Decodes canonical base64 (padding required, no stray characters) of exactly `N` bytes.
template <std::size_t N> std::optional<std::array<std::uint8_t, N>> Base64(std::string_view text) {
    std::array<std::uint8_t, N> bytes{};
    std::size_t size = 0;
    const char* end = nullptr;
    if (text.empty() ||
        sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &size,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        size != N || end != text.data() + text.size())
        return std::nullopt;
    return bytes;
}

bool Ed25519Valid(const std::array<std::uint8_t, 64>& signature, const std::uint8_t* message,
                  std::size_t size, const PublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), message, size, key.key.data()) == 0;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::optional<Digest> HashFile(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return std::nullopt;
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, sizeof(Digest));
    std::vector<std::uint8_t> buffer(64 * 1024);
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        crypto_generichash_update(&state, buffer.data(), n);
    if (std::ferror(file.get()))
        return std::nullopt;
    Digest digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return std::nullopt;
    const long size = std::ftell(file.get());
    if (size < 0 || size > kMaxLegacyFileSize || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<PublicKey> ParsePublicKey(std::string_view text) {
    const std::vector<std::string_view> lines = Lines(text);
    std::size_t at = 0;
    if (!lines.empty() && lines[0].starts_with(kUntrustedPrefix))
        at = 1;
    if (at >= lines.size() || !RestIsBlank(lines, at + 1))
        return std::nullopt;
    const auto bytes = Base64<42>(lines[at]);
    if (!bytes || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::nullopt;
    PublicKey key;
    std::memcpy(key.keyId.data(), bytes->data() + 2, key.keyId.size());
    std::memcpy(key.key.data(), bytes->data() + 10, key.key.size());
    return key;
}

std::optional<Signature> ParseSignature(std::string_view text) {
    if (text.size() > kMaxSignatureFileSize)
        return std::nullopt;
    const std::vector<std::string_view> lines = Lines(text);
    if (lines.size() < 4 || !lines[0].starts_with(kUntrustedPrefix) ||
        !lines[2].starts_with(kTrustedPrefix) || !RestIsBlank(lines, 4))
        return std::nullopt;
    const auto head = Base64<74>(lines[1]);
    const auto global = Base64<64>(lines[3]);
    if (!head || !global || (*head)[0] != 'E')
        return std::nullopt;
    Signature signature;
    if ((*head)[1] == 'd')
        signature.algorithm = Algorithm::Legacy;
    else if ((*head)[1] == 'D')
        signature.algorithm = Algorithm::Prehashed;
    else
        return std::nullopt;
    std::memcpy(signature.keyId.data(), head->data() + 2, signature.keyId.size());
    std::memcpy(signature.fileSignature.data(), head->data() + 10, signature.fileSignature.size());
    signature.trustedComment = std::string(lines[2].substr(kTrustedPrefix.size()));
    signature.globalSignature = *global;
    return signature;
}

Digest Blake2b512(std::span<const std::uint8_t> data) {
    Digest digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    return digest;
}

bool Verify(const Signature& signature, const PublicKey& key,
            std::span<const std::uint8_t> message) {
    if (!SodiumReady())
        return false;
    if (!Ed25519Valid(signature.fileSignature, message.data(), message.size(), key))
        return false;
    // The global signature binds the trusted comment to this file signature.
    std::vector<std::uint8_t> global(signature.fileSignature.begin(),
                                     signature.fileSignature.end());
    global.insert(global.end(), signature.trustedComment.begin(), signature.trustedComment.end());
    return Ed25519Valid(signature.globalSignature, global.data(), global.size(), key);
}

FileCheck CheckFile(const std::string& path, std::string_view signatureText,
                    const std::vector<PublicKey>& trusted, Signature* parsedOut) {
    const std::optional<Signature> signature = ParseSignature(signatureText);
    if (!signature)
        return FileCheck::Malformed;
    if (parsedOut)
        *parsedOut = *signature;
    std::vector<const PublicKey*> candidates;
    for (const PublicKey& key : trusted)
        if (key.keyId == signature->keyId)
            candidates.push_back(&key);
    if (candidates.empty())
        return FileCheck::UnknownKey;

    std::vector<std::uint8_t> message;
    if (signature->algorithm == Algorithm::Prehashed) {
        const std::optional<Digest> digest = HashFile(path);
        if (!digest)
            return FileCheck::Unreadable;
        message.assign(digest->begin(), digest->end());
    } else {
        auto bytes = ReadWhole(path);
        if (!bytes)
            return FileCheck::Unreadable;
        message = std::move(*bytes);
    }
    for (const PublicKey* key : candidates)
        if (Verify(*signature, *key, message))
            return FileCheck::Valid;
    return FileCheck::BadSignature;
}

} // namespace minisign
