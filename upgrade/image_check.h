#pragma once
// The checks a downloaded image passes before it is burned: its size against the offer, and the
// MD5 trailer that the update server may append.
#include "upgrade/md5.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The trailer: this magic, then the MD5 of everything before the trailer as 32 hex digits.
inline constexpr char kMd5TrailerMagic[] = "md5_check-v1.0.0";
inline constexpr std::size_t kMd5TrailerSize = 48;

// 0 when the file's size in bytes equals `expectedSize`, -1 otherwise (also when the file cannot
// be opened or is not a regular file).
int CheckFileSize(const std::string& path, std::int64_t expectedSize);

// 1: the file has no trailer (shorter than 48 bytes, or no magic at its place) and is untouched.
// 0: the trailer was cut off and the digest of the rest matches it.
// -1: the file cannot be opened for reading and writing, or the digest does not match (the
//     trailer has been cut off all the same), or the digest text is not hexadecimal.
int CheckMd5Trailer(const std::string& path);

// The MD5 of every byte fed but the last kMd5TrailerSize: the digest a trailer check needs,
// taken while the image arrives instead of by reading the file once more.
class TrailerDigest {
public:
    TrailerDigest();
    void Feed(const char* data, std::size_t size);
    // Bytes in the digest: all fed but the last kMd5TrailerSize (or fewer, when fewer came).
    std::uint64_t Hashed() const { return hashed_; }
    // The last bytes fed (the trailer, when there is one), at most kMd5TrailerSize.
    const std::string& Tail() const { return tail_; }
    // The digest of those bytes; feeding ends with it.
    void Finish(std::uint8_t digest[16]);

private:
    void Hash(const char* data, std::size_t size);
    Md5Context context_{};
    std::string tail_; // the last bytes fed, at most kMd5TrailerSize
    std::uint64_t hashed_ = 0;
};

// CheckMd5Trailer with the digest of the image taken on its way in: used when it covers exactly
// the bytes before the trailer (else the file is read as above).
int CheckMd5Trailer(const std::string& path, TrailerDigest& arrived);

// Decodes `count` bytes from 2 x `count` hexadecimal digits of either case, high half first.
// False when a character is not a hexadecimal digit (the bytes are then unspecified).
bool HexToBytes(std::uint8_t* destination, const char* hexText, std::size_t count);
