#pragma once
// Minisign public keys and signatures (Ed25519, checked with libsodium).  The parsers are pure
// functions over bytes, so that hostile input can be fuzzed; the file check streams the image.
//
// A public key file: an optional "untrusted comment: ..." line, then base64 of "Ed", the 8-byte
// key id and the 32-byte key.  A signature file: "untrusted comment: ...", base64 of the
// algorithm ("Ed": Ed25519 over the file itself; "ED": over its BLAKE2b-512 digest), the key id
// and the 64-byte signature, then "trusted comment: <text>", then base64 of the 64-byte global
// signature over the file signature followed by <text>.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace minisign {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
    KeyId keyId{};
    std::array<std::uint8_t, 32> key{};
};

enum class Algorithm {
    Legacy,    // "Ed": the signature covers the file itself
    Prehashed, // "ED": the signature covers the BLAKE2b-512 digest of the file
};

struct Signature {
    Algorithm algorithm = Algorithm::Prehashed;
    KeyId keyId{};
    std::array<std::uint8_t, 64> fileSignature{};
    std::string trustedComment;
    std::array<std::uint8_t, 64> globalSignature{};
};

// Signature files longer than this are refused unread: a real one is about 300 bytes.
inline constexpr std::size_t kMaxSignatureFileSize = 4096;

// A public key file's text, or its base64 line alone.  Lines may end in LF or CR LF; nothing but
// blank lines may follow the key.
std::optional<PublicKey> ParsePublicKey(std::string_view text);

// A signature file's text: exactly its four lines (a final line end and blank lines after them
// are allowed).  Nothing when a line is missing or out of place, the base64 is not canonical,
// the algorithm is neither "Ed" nor "ED", or the text is longer than kMaxSignatureFileSize.
std::optional<Signature> ParseSignature(std::string_view text);

using Digest = std::array<std::uint8_t, 64>;

// BLAKE2b-512 of `data` without a key, the message of a prehashed signature.
Digest Blake2b512(std::span<const std::uint8_t> data);

// True when `key` made both of the signature's signatures: the file signature over `message`
// (the file itself for Legacy, its BLAKE2b-512 digest for Prehashed) and the global signature
// over the file signature and the trusted comment.  The key ids are not compared here.
bool Verify(const Signature& signature, const PublicKey& key,
            std::span<const std::uint8_t> message);

enum class FileCheck {
    Valid,
    Malformed,    // the signature text does not parse
    UnknownKey,   // no key of `trusted` has the signature's key id
    BadSignature, // a key with that id did not make it: other bytes, or a changed comment
    Unreadable,   // the file cannot be read
};

// Checks the signature `signatureText` over the file at `path` against the keys of `trusted`.
// The file is streamed for a prehashed signature and read whole for a legacy one.  `signature`,
// when given, receives the parsed signature (its trusted comment is authentic only when the
// result is Valid).
FileCheck CheckFile(const std::string& path, std::string_view signatureText,
                    const std::vector<PublicKey>& trusted, Signature* signature = nullptr);

} // namespace minisign
