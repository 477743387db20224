/*
 * Reads and edits INI files that are UTF-16LE with a mark, UTF-8 with a mark, or 8-bit text read
 * as UTF-8 or, failing that, Latin-1. Parse splits the raw bytes into lines that keep their byte
 * offsets, so an edit splices new bytes into the original file and leaves every other byte as it
 * was. Lookups ignore ASCII case. BuildIndex records the section headers, and the first lookup in
 * a section indexes its keys as "section]key" entries that later lookups reuse. WriteString
 * rereads the file from disk, applies one change through ContentWithValue, writes the result back
 * and reparses, which also drops the lookup cache.
 */
#include "platform/ini_file.h"

#include "platform/atomic_file.h"
#include "platform/read_file.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// These byte-order marks decide the encoding in Parse; only little-endian UTF-16 is recognised.
constexpr std::string_view kUtf16Mark{"\xFF\xFE", 2};
constexpr std::string_view kUtf8Mark{"\xEF\xBB\xBF", 3};

bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view Trim(std::u16string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Only ASCII letters fold; other letters compare exactly, so "É" and "é" are different names.
char16_t FoldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? c - u'A' + u'a' : c;
}

bool SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

std::u16string Folded(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& c : folded)
        c = FoldAscii(c);
    return folded;
}

// A non-ASCII name is decoded as UTF-8 first, and as Latin-1 when its bytes are not valid UTF-8.
std::u16string NameOf(std::string_view utf8) {
    // Every name the program asks for is ASCII: widened as it stands.
    std::u16string ascii;
    ascii.reserve(utf8.size());
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            auto text = platform::Utf8ToUtf16(utf8);
            return text ? *text : platform::Latin1ToUtf16(utf8);
        }
        ascii += static_cast<char16_t>(c);
    }
    return ascii;
}

// Appends NameOf(utf8) with ASCII letters folded to `out`; an ASCII name (every name the program
// asks for) without a string of its own.
void AppendFoldedName(std::u16string& out, std::string_view utf8) {
    const std::size_t start = out.size();
    const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        out += NameOf(utf8);
        std::transform(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                       out.begin() + static_cast<std::ptrdiff_t>(start), FoldAscii);
        return;
    }
    // ASCII bytes map one-to-one onto code units, so the tail is sized once and filled in place.
    out.resize(start + utf8.size());
    std::transform(utf8.begin(), utf8.end(), out.begin() + static_cast<std::ptrdiff_t>(start),
                   [](char c) { return FoldAscii(static_cast<char16_t>(c)); });
}

// The section name of a "[name]" line, or nullopt for any other line.
std::optional<std::u16string_view> SectionName(std::u16string_view line) {
    // "[ Lang ]x" gives "Lang"; a header missing its ']' still counts, and its name is the rest of
    // the line.
    line = Trim(line);
    if (line.empty() || line.front() != u'[')
        return std::nullopt;
    line.remove_prefix(1);
    const std::size_t close = line.find(u']');
    if (close != std::u16string_view::npos)
        line = line.substr(0, close);
    return Trim(line);
}

// Key and raw value of a "key=value" line, or nullopt when the line has no '='.
std::optional<std::pair<std::u16string_view, std::u16string_view>>
KeyValue(std::u16string_view line) {
    // The split is at the first '=', so the value may itself contain '='.
    const std::size_t eq = line.find(u'=');
    if (eq == std::u16string_view::npos)
        return std::nullopt;
    return std::make_pair(Trim(line.substr(0, eq)), line.substr(eq + 1));
}

// Surrounding blanks are dropped first, then one pair of matching quotes, so a quoted value keeps
// its inner blanks. A value longer than kIniMaxValueLength is cut to that many code units.
std::u16string_view CleanValue(std::u16string_view raw) {
    std::u16string_view value = Trim(raw);
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.size() > kIniMaxValueLength) {
        value = value.substr(0, kIniMaxValueLength);
        // Never hand out half of a surrogate pair.
        if (value.back() >= 0xD800 && value.back() <= 0xDBFF)
            value.remove_suffix(1);
    }
    return value;
}

// How a value must be written so that it reads back unchanged.
std::u16string QuoteForWriting(std::u16string_view value) {
    // A value must fit on a single line, so line breaks become spaces. Quotes are added only where
    // CleanValue would otherwise change the text: " a" is written with quotes around it, and "x"
    // (quotes included) gains a second pair; both read back as given.
    std::u16string clean(value);
    for (char16_t& c : clean)
        if (c == u'\r' || c == u'\n')
            c = u' ';
    const bool needsQuotes =
        !clean.empty() &&
        (IsBlank(clean.front()) || IsBlank(clean.back()) ||
         (clean.size() >= 2 && (clean.front() == u'"' || clean.front() == u'\'') &&
          clean.back() == clean.front()));
    return needsQuotes ? u"\"" + clean + u"\"" : clean;
}

// write may take only part of the bytes, so the loop continues until all are written and retries
// calls interrupted by a signal.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Replaces `target` with `bytes`, atomically where the folder allows it.  A read-only file stays
// as it is, also for a user whom the system would let write it.
bool ReplaceFile(const std::string& target, std::string_view bytes) {
    struct stat info {};
    const bool exists = stat(target.c_str(), &info) == 0;
    // The mode test also refuses a file with no write bits at all for a user, such as root, whom
    // access() would let through.
    if (exists && (access(target.c_str(), W_OK) != 0 || (info.st_mode & 0222) == 0))
        return false;
    const int error = platform::WriteFileAtomically(target, bytes.data(), bytes.size());
    if (error == 0)
        return true;
    // A file the user may write in a folder the user may not (an administrator's setup): no
    // temporary file can be made beside it, so it is rewritten where it stands.
    if (exists && (error == EACCES || error == EPERM))
        return platform::WriteFileInPlace(target, bytes.data(), bytes.size()) == 0;
    return false;
}

} // namespace

// A missing file is created as an empty UTF-16 INI file and then read. With O_EXCL, a file that
// another process created in the meantime gives EEXIST and is simply read. On failure, the partly
// written file is removed and Parse runs on empty bytes, so every read still returns its default.
bool IniFile::Open(const std::string& path, std::string* error) {
    path_ = path;
    bytes_.clear();
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 && errno == ENOENT) {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            const bool written = WriteAll(fd, kEmptyUtf16IniFile);
            if (close(fd) != 0 || !written) {
                unlink(path.c_str());
                if (error)
                    *error = "Cannot create file " + path;
                Parse();
                return false;
            }
        } else if (errno != EEXIST) {
            if (error)
                *error = "Cannot create file " + path;
            Parse();
            return false;
        }
    }
    // Unreadable means no keys: every read gives its default.
    bytes_ = platform::ReadRegularFile(path).value_or(std::string());
    Parse();
    return true;
}

// Never creates the file. Returns whether it could be read; an unreadable file is parsed as empty.
bool IniFile::OpenExisting(const std::string& path) {
    path_ = path;
    std::optional<std::string> content = platform::ReadRegularFile(path);
    const bool read = content.has_value();
    bytes_ = std::move(content).value_or(std::string());
    Parse();
    return read;
}

// Content loaded this way has no path, so a later WriteString fails because there is nowhere to
// write.
void IniFile::Load(std::string bytes) {
    path_.clear();
    bytes_ = std::move(bytes);
    Parse();
}

// Each Line holds its text as UTF-16 plus the byte span [begin, end) it came from, without its CR
// LF or LF. lines_ always holds at least one line, even for empty bytes, and ContentWithValue
// relies on this.
void IniFile::Parse() {
    lines_.clear();
    latin1_ = false;
    std::size_t start = 0;
    std::size_t unit = 1;
    // Empty bytes are treated as UTF-16, so a file created by the first write is UTF-16.
    if (bytes_.empty() || bytes_.starts_with(kUtf16Mark)) {
        encoding_ = IniEncoding::Utf16Le;
        start = bytes_.empty() ? 0 : kUtf16Mark.size();
        unit = 2;
    } else if (bytes_.starts_with(kUtf8Mark)) {
        encoding_ = IniEncoding::Utf8WithMark;
        start = kUtf8Mark.size();
    } else {
        encoding_ = IniEncoding::EightBit;
    }

    // An odd trailing byte of a UTF-16 file is left out. For example, with the mark and 7 bytes,
    // start is 2 and usable is 6.
    const std::size_t usable = bytes_.size() - (bytes_.size() - start) % unit;
    std::size_t lineBegin = start;
    auto unitAt = [&](std::size_t pos) -> char16_t {
        if (unit == 1)
            return static_cast<unsigned char>(bytes_[pos]);
        return static_cast<char16_t>(static_cast<unsigned char>(bytes_[pos]) |
                                     (static_cast<unsigned char>(bytes_[pos + 1]) << 8));
    };
    // pos runs one unit past the last one, up to usable itself, which closes the final line when
    // no line break follows it.
    for (std::size_t pos = start; pos <= usable; pos += unit) {
        if (pos < usable && unitAt(pos) != u'\n')
            continue;
        // For 8-bit "a\n", the break at 1 ends line [0,1) and lineBegin becomes 2, which equals
        // usable, so no empty second line is added. For empty bytes lines_ is still empty at this
        // point, so one empty line is made.
        if (pos == usable && lineBegin == usable && !lines_.empty())
            break; // the file ends with a line break: no further line
        Line line;
        line.begin = lineBegin;
        line.end = pos;
        if (line.end > line.begin && unitAt(line.end - unit) == u'\r')
            line.end -= unit;
        if (unit == 2) {
            line.text.reserve((line.end - line.begin) / 2);
            for (std::size_t p = line.begin; p < line.end; p += 2)
                line.text += unitAt(p);
        } else {
            const std::string_view raw(bytes_.data() + line.begin, line.end - line.begin);
            // Each 8-bit line is tried as UTF-8 on its own. A single line that fails marks the
            // whole file as Latin-1, and Encode then uses Latin-1 for every write.
            if (auto text = platform::Utf8ToUtf16(raw)) {
                line.text = std::move(*text);
            } else {
                line.text = platform::Latin1ToUtf16(raw);
                latin1_ = true;
            }
        }
        lines_.push_back(std::move(line));
        lineBegin = pos + unit;
    }
    BuildIndex();
}

bool IniFile::HasSection(std::string_view section) const {
    return sections_.contains(Folded(NameOf(section)));
}

// Indexes a section's keys the first time that section is looked up. Its header list is cleared
// afterwards so the scan never repeats, while the name stays in sections_ for HasSection. No
// header name can contain ']', so "section]key" entries cannot collide. try_emplace keeps the
// first line for a repeated key.
void IniFile::IndexSection(const std::u16string& folded) const {
    const auto found = sections_.find(folded);
    if (found == sections_.end() || found->second.empty())
        return;
    const std::u16string prefix = folded + u']';
    // The first matching line wins, also across sections of the same name.
    for (std::size_t header : found->second) {
        for (std::size_t i = header + 1; i < lines_.size(); ++i) {
            const std::u16string& text = lines_[i].text;
            if (SectionName(text))
                break;
            if (auto kv = KeyValue(text))
                index_.try_emplace(prefix + Folded(kv->first), i);
        }
    }
    found->second.clear();
}

// lookupSection_ remembers the last section asked for. While it stays the same, lookup_ keeps the
// "section]" prefix and only the key part is rewritten. For example, section "Lang2" and key
// "Title" look up "lang2]title".
std::optional<std::u16string_view> IniFile::FindValue(std::string_view section,
                                                      std::string_view key) const {
    // One buffer for the lookups: the loader asks for hundreds of keys of one section in a row.
    std::u16string& wanted = lookup_;
    if (lookupSection_ != section) {
        lookupSection_.emplace(section);
        wanted.clear();
        AppendFoldedName(wanted, section);
        if (wanted.find(u']') != std::u16string::npos) {
            lookupKeyAt_ = std::u16string::npos; // no section line can name it
        } else {
            IndexSection(wanted);
            wanted += u']';
            lookupKeyAt_ = wanted.size();
        }
    }
    if (lookupKeyAt_ == std::u16string::npos)
        return std::nullopt;
    wanted.resize(lookupKeyAt_);
    AppendFoldedName(wanted, key);
    const auto found = index_.find(wanted);
    if (found == index_.end())
        return std::nullopt;
    // Only lines that have an '=' enter the index, so KeyValue cannot fail here.
    return CleanValue(KeyValue(lines_[found->second].text)->second);
}

std::u16string IniFile::ReadString(std::string_view section, std::string_view key,
                                   std::u16string_view defaultValue) const {
    return std::u16string(FindValue(section, key).value_or(defaultValue));
}

// Assigns into the caller's string so that its capacity can be reused across many reads.
void IniFile::ReadStringInto(std::string_view section, std::string_view key,
                             std::u16string_view defaultValue, std::u16string& value) const {
    value.assign(FindValue(section, key).value_or(defaultValue));
}

// Only header positions are collected here; key indexing waits for IndexSection. lookupSection_ is
// reset because lookup_ and lookupKeyAt_ describe the previous lines.
void IniFile::BuildIndex() {
    index_.clear();
    sections_.clear();
    lookupSection_.reset();
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if (auto name = SectionName(lines_[i].text))
            sections_[Folded(*name)].push_back(i);
}

// Reads an optional sign, an optional 0x or 0X for hexadecimal, then digits up to the first other
// character. "12px" reads 12 and "-0x10" reads -16. Text with no digits, such as "" or "+", or a
// value outside int gives the default.
int IniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    const std::u16string text = ReadString(section, key, u"");
    std::size_t pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+'))
        negative = text[pos++] == u'-';
    int base = 10;
    if (pos + 1 < text.size() && text[pos] == u'0' &&
        (text[pos + 1] == u'x' || text[pos + 1] == u'X')) {
        base = 16;
        pos += 2;
    }
    long long value = 0;
    std::size_t digits = 0;
    for (; pos < text.size(); ++pos, ++digits) {
        const char16_t c = text[pos];
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0)
            break;
        value = value * base + digit;
        // The bound is INT_MAX + 1 so that "-2147483648" still fits after negation; it also keeps
        // value far from long long overflow.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return defaultValue;
    }
    if (digits == 0)
        return defaultValue;
    value = negative ? -value : value;
    if (value > INT_MAX || value < INT_MIN)
        return defaultValue;
    return static_cast<int>(value);
}

// Writes text in the file's encoding: UTF-16LE with the low byte first; UTF-8 for a marked file or
// valid 8-bit UTF-8; and Latin-1, with '?' for characters above U+00FF, when the file was read as
// Latin-1.
std::string IniFile::Encode(std::u16string_view text) const {
    std::string out;
    switch (encoding_) {
    case IniEncoding::Utf16Le:
        for (const char16_t c : text) {
            out += static_cast<char>(c & 0xFF);
            out += static_cast<char>(c >> 8);
        }
        break;
    case IniEncoding::Utf8WithMark:
        out = platform::Utf16ToUtf8(text);
        break;
    case IniEncoding::EightBit:
        if (!latin1_)
            return platform::Utf16ToUtf8(text);
        for (const char16_t c : text)
            out += c <= 0xFF ? static_cast<char>(c) : '?';
        break;
    }
    return out;
}

std::string IniFile::LineBreak() const {
    // New lines follow the file's own line breaks; CR LF for a file that has none yet.
    const std::string crlf = Encode(u"\r\n");
    const std::string lf = Encode(u"\n");
    // A file whose only breaks are LF keeps LF. Searching for the encoded forms makes the test
    // work for UTF-16 files too.
    if (bytes_.find(crlf) == std::string::npos && bytes_.find(lf) != std::string::npos)
        return lf;
    return crlf;
}

// Builds the whole new file as bytes. The first key of that name in the first matching section is
// replaced within its span, which keeps its line break. Otherwise the key goes after that
// section's last non-blank line, so blank lines before the next section stay in place. With no
// matching section, a new one is appended at the end.
std::string IniFile::ContentWithValue(std::string_view section, std::string_view key,
                                      std::u16string_view value) const {
    // An empty file is treated as a fresh UTF-16 file, mark included.
    if (bytes_.empty()) {
        IniFile fresh;
        fresh.Load(std::string(kEmptyUtf16IniFile));
        return fresh.ContentWithValue(section, key, value);
    }
    const std::u16string wantedSection = NameOf(section);
    const std::u16string wantedKey = NameOf(key);
    const std::string keyLine = Encode(wantedKey + u"=" + QuoteForWriting(value));
    const std::string lineBreak = LineBreak();

    std::size_t sectionLine = std::string::npos; // header of the first matching section
    std::size_t lastContent = std::string::npos; // its last non-blank line
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        if (auto name = SectionName(line.text)) {
            if (inSection)
                break; // the first matching section ends here
            inSection = SameName(*name, wantedSection);
            if (inSection)
                sectionLine = lastContent = i;
            continue;
        }
        if (!inSection)
            continue;
        if (auto kv = KeyValue(line.text); kv && SameName(kv->first, wantedKey)) {
            std::string out = bytes_;
            out.replace(line.begin, line.end - line.begin, keyLine);
            return out;
        }
        if (!Trim(line.text).empty())
            lastContent = i;
    }
    std::string out = bytes_;
    if (sectionLine != std::string::npos) {
        out.insert(lines_[lastContent].end, lineBreak + keyLine);
        return out;
    }
    // A UTF-16 file cut after an odd byte: that byte is no character, and text appended after it
    // would be read one byte out of step.
    if (encoding_ == IniEncoding::Utf16Le && out.size() % 2 != 0)
        out.pop_back();
    const std::string lf = Encode(u"\n");
    const bool endsWithBreak = out.size() >= lf.size() && out.ends_with(lf);
    // lines_.front().begin is the offset just past any mark, so a file holding only its mark
    // counts as empty and gets no leading break.
    const bool hasContent = bytes_.size() > lines_.front().begin;
    if (hasContent && !endsWithBreak)
        out += lineBreak;
    out += Encode(u"[" + wantedSection + u"]") + lineBreak + keyLine + lineBreak;
    return out;
}

bool IniFile::WriteString(std::string_view section, std::string_view key, std::u16string_view value,
                          std::string* error) {
    auto fail = [&] {
        if (error)
            *error = "Unable to write to " + path_;
        return false;
    };
    if (path_.empty())
        return fail();
    // Write through a symbolic link to the file it names instead of replacing the link.
    std::string target = path_;
    // realpath fails for a file that does not exist yet, and path_ itself is then used.
    if (char* real = realpath(path_.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    // Another writer may have changed the file since it was opened: start from its current state.
    IniFile current;
    std::string onDisk;
    struct stat info {};
    // A file that does not exist starts from empty content, which ContentWithValue turns into a
    // UTF-16 file. A file that exists but cannot be read fails rather than being overwritten.
    if (stat(target.c_str(), &info) == 0) {
        std::optional<std::string> content = platform::ReadRegularFile(target);
        if (!content)
            return fail();
        onDisk = std::move(*content);
    }
    current.Load(std::move(onDisk));
    const std::string updated = current.ContentWithValue(section, key, value);
    if (!ReplaceFile(target, updated))
        return fail();
    // The object takes the written bytes and reparses them, which also resets the index and the
    // lookup cache.
    bytes_ = updated;
    Parse();
    return true;
}
