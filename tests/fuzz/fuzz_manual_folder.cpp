// A manual folder made of fuzzed entries, listed as the Manual page lists it.  Whatever the
// names and kinds, the listing must hold exactly the visible, writable regular files (or links to
// them), each once, in the page's order, and never anything else.
//
// Input: entries, each a kind byte, a name length byte and the name's bytes ('/' and NUL become
// '_'):
//   kind % 7: 0 file, 1 read-only file, 2 folder, 3 link to a file, 4 link to a folder,
//             5 dangling link, 6 link to a read-only file
#include "content/manual_library.h"
#include "tests/fuzz/fuzz_scratch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The page's order, written again independently: case-blind for ASCII letters, then bytewise.
bool Before(const std::string& a, const std::string& b) {
    std::string la = a, lb = b;
    std::transform(la.begin(), la.end(), la.begin(), LowerAscii);
    std::transform(lb.begin(), lb.end(), lb.begin(), LowerAscii);
    const auto bytes = [](const std::string& s) {
        return std::vector<unsigned char>(s.begin(), s.end());
    };
    return bytes(la) != bytes(lb) ? bytes(la) < bytes(lb) : bytes(a) < bytes(b);
}

bool MakeFile(const std::string& path, bool writable) {
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, writable ? 0644 : 0444);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048)
        return 0;
    static const std::string base = MakeFuzzScratchDir("manual");
    static const std::string targets = [] {
        const std::string dir = MakeFuzzScratchDir("manual-targets");
        MakeFile(dir + "/file", true);
        MakeFile(dir + "/readonly", false);
        ::mkdir((dir + "/folder").c_str(), 0755);
        return dir;
    }();
    const std::string folder = base + "/manual/";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    ::mkdir(folder.c_str(), 0755);

    // What the listing must hold: every entry made that is a visible writable file.
    std::map<std::string, bool> expected;
    std::size_t i = 0;
    while (i + 2 <= size) {
        const int kind = data[i] % 7;
        const std::size_t length = std::min<std::size_t>(data[i + 1], size - i - 2);
        std::string name(reinterpret_cast<const char*>(data + i + 2), length);
        i += 2 + length;
        std::replace(name.begin(), name.end(), '/', '_');
        std::replace(name.begin(), name.end(), '\0', '_');
        if (name.empty() || name == "." || name == ".." || name.size() > 255 ||
            expected.count(name) != 0)
            continue;
        const std::string path = folder + name;
        bool made = false;
        switch (kind) {
        case 0:
            made = MakeFile(path, true);
            break;
        case 1:
            made = MakeFile(path, false);
            break;
        case 2:
            made = ::mkdir(path.c_str(), 0755) == 0;
            break;
        case 3:
            made = ::symlink((targets + "/file").c_str(), path.c_str()) == 0;
            break;
        case 4:
            made = ::symlink((targets + "/folder").c_str(), path.c_str()) == 0;
            break;
        case 5:
            made = ::symlink((targets + "/missing").c_str(), path.c_str()) == 0;
            break;
        default:
            made = ::symlink((targets + "/readonly").c_str(), path.c_str()) == 0;
            break;
        }
        if (made)
            expected[name] = name.front() != '.' && (kind == 0 || kind == 3);
    }

    const std::vector<std::string> listed = ListManualFolder(folder);
    std::vector<std::string> wanted;
    for (const auto& [name, shown] : expected)
        if (shown)
            wanted.push_back(name);
    std::sort(wanted.begin(), wanted.end(), Before);
    Check(listed == wanted);
    // The folder named without its trailing '/' lists the same; a missing one lists nothing.
    Check(ListManualFolder(base + "/manual") == listed);
    Check(ListManualFolder(base + "/none/").empty());
    return 0;
}
