#include "upgrade/trusted_keys.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/paths.h"

namespace {

namespace fs = std::filesystem;

// A key file is two short lines; anything much longer is no key.
constexpr std::uintmax_t kMaxKeyFileSize = 4096;

std::optional<minisign::PublicKey> ReadKey(const fs::path& path) {
    std::error_code error;
    if (fs::file_size(path, error) > kMaxKeyFileSize || error)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof())
        return std::nullopt;
    return minisign::ParsePublicKey(text);
}

} // namespace

TrustedKeys LoadTrustedKeysFrom(const std::vector<std::string>& folders) {
    TrustedKeys trusted;
    for (const std::string& folder : folders) {
        std::error_code error;
        std::vector<fs::path> files;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            std::error_code statError;
            if (it->path().extension() == ".pub" && it->is_regular_file(statError))
                files.push_back(it->path());
        }
        std::sort(files.begin(), files.end());
        for (const fs::path& file : files) {
            trusted.Files.push_back(file.string());
            if (const auto key = ReadKey(file))
                trusted.Keys.push_back(*key);
        }
    }
    return trusted;
}

TrustedKeys LoadTrustedKeys() {
    return LoadTrustedKeysFrom(platform::TrustedKeyDirs());
}
