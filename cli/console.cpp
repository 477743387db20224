/*
 * Shows the console's output and the progress of long operations on the terminal. ProgressLine
 * keeps a caption, a maximum and a position. On a terminal, Draw rewrites one line in place, cut
 * to the terminal's width, and Tick limits how often that happens. Elsewhere, each new caption is
 * printed once as a plain line. Console sends results and successes to standard output and errors,
 * notes and prompts to standard error, hiding the progress line before each write. It records
 * errors and successes for the JSON document, and ConsoleMessages picks Success or Error by an
 * exact match with its list of success texts.
 */
#include "cli/console.h"

#include "core/text_fill.h"
#include "platform/clock.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr std::uint32_t kRedrawMs = 100;    // a terminal line drawn ten times a second at most
constexpr std::uint32_t kRateAfterMs = 500; // a rate measured over less says nothing

bool IsTerminal(int fd) {
    return ::isatty(fd) == 1;
}

// Loops because write may take only part of the bytes; an interrupted call is simply retried.
void WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // a closed pipe or a full disk: the exit status tells the rest
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Copies each byte as one code unit, which is right only for ASCII such as the snprintf results
// below.
std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Columns a character takes on a terminal: two for the wide East Asian scripts.
int ColumnsOf(char16_t c) {
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
        (c >= 0xFFE0 && c <= 0xFFE6))
        return 2;
    return (c >= 0xDC00 && c <= 0xDFFF) ? 0 : 1; // the second half of a pair adds nothing
}

// Asks about standard error, where the progress line goes; 80 columns when it is not a terminal or
// reports a width of zero.
int TerminalColumns() {
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

// Example: 1536000 bytes per second is 1536000 / 1048576 = 1.46, shown as "1.5 MiB/s"; 2048 is
// shown as "2.0 KiB/s".
std::u16string Rate(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond >= 1024.0 * 1024.0)
        std::snprintf(text, sizeof text, "%.1f MiB/s", bytesPerSecond / (1024.0 * 1024.0));
    else if (bytesPerSecond >= 1024.0)
        std::snprintf(text, sizeof text, "%.1f KiB/s", bytesPerSecond / 1024.0);
    else
        std::snprintf(text, sizeof text, "%.0f B/s", bytesPerSecond);
    return Widen(text);
}

std::u16string Duration(double seconds) {
    // Rounds to whole seconds, so 125.6 becomes 126 and reads "2:06"; minutes never roll over into
    // hours, so 3725 seconds reads "62:05".
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return Widen(text);
}

} // namespace

std::string TerminalSafeUtf8(std::u16string_view text) {
    std::u16string safe(text);
    for (char16_t& c : safe) {
        // Covers the C0 and C1 ranges and DEL, so an escape byte (0x1B) can never start a terminal
        // sequence.
        const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
        if (control && c != u'\t' && c != u'\n')
            c = 0xFFFD;
    }
    return platform::Utf16ToUtf8(safe);
}

void ProgressLine::SetMax(int max) {
    // A new maximum restarts the rate measurement, so the rate of one download or burn does not
    // mix with the one before it.
    if (max != max_)
        Restart();
    max_ = max;
    Tick();
}

void ProgressLine::SetPosition(int position) {
    // A position that moves backwards means a new run, so the rate is measured again from here.
    if (position < position_)
        Restart();
    position_ = position;
    Tick();
}

void ProgressLine::SetCaption(const std::u16string& text) {
    if (text != caption_) {
        caption_ = text;
        // At least 1, so a step always counts for something in the rate.
        unit_ = unitOf_ ? std::max(unitOf_(text), 1) : 1;
        Restart();
    }
    // Disabled or empty: the caption is stored, but the line is not made active and nothing is
    // written.
    if (!enabled_ || text.empty())
        return;
    active_ = true;
    if (!terminal_) {
        // One line per step; a step reported again adds none.
        if (text != lastPrinted_) {
            lastPrinted_ = text;
            std::string line = TerminalSafeUtf8(text) + "\n";
            WriteAll(STDERR_FILENO, line);
        }
        return;
    }
    Draw();
}

void ProgressLine::Restart() {
    startMs_ = platform::TickCount();
    startPosition_ = position_;
}

std::u16string ProgressLine::Text() const {
    std::u16string text = caption_;
    if (max_ <= 0)
        return text;
    // Computed in long long so that 100 times the position cannot overflow; example: position 300
    // of 1200 gives 25%. A negative position counts as 0, and the result is clamped to 100.
    const long long percent = std::clamp<long long>(100LL * std::max(position_, 0) / max_, 0, 100);
    text += u"  " + Widen(std::to_string(percent)) + u"%";
    const std::uint32_t elapsedMs = platform::TickCount() - startMs_;
    const long long done = static_cast<long long>(position_) - startPosition_;
    // Shown only after 500 ms and some progress since the restart. Example: 600 steps of 512 bytes
    // in 1500 ms give 204800 B/s, shown as "200.0 KiB/s"; with 400 steps left, 400 * 512 / 204800
    // = 1 s, shown as "0:01".
    if (elapsedMs >= kRateAfterMs && done > 0) {
        const double rate = static_cast<double>(done) * unit_ * 1000.0 / elapsedMs;
        text += u"  " + Rate(rate);
        const long long left = std::max(0LL, static_cast<long long>(max_) - position_);
        text +=
            u"  " + FillArguments(timeLeft_, {Duration(static_cast<double>(left) * unit_ / rate)});
    }
    return text;
}

void ProgressLine::Tick() {
    if (!enabled_ || !terminal_ || !active_)
        return;
    // Once the line is on screen, it is redrawn at most every 100 ms.
    if (shown_ && platform::TickCount() - drawnMs_ < kRedrawMs)
        return;
    Draw();
}

void ProgressLine::Draw() {
    // Cut to the terminal's width: a line that wraps cannot be drawn over again.
    const std::u16string full = Text();
    // One column is left spare.
    const int columns = TerminalColumns() - 1;
    std::u16string line;
    int used = 0;
    for (const char16_t c : full) {
        const int w = ColumnsOf(c);
        if (used + w > columns)
            break;
        used += w;
        line += c;
    }
    // The carriage return and erase-to-end-of-line clear the old line before the new text is
    // written.
    WriteAll(STDERR_FILENO, "\r\033[K" + TerminalSafeUtf8(line));
    shown_ = true;
    drawnMs_ = platform::TickCount();
}

void ProgressLine::Hide() {
    if (shown_)
        WriteAll(STDERR_FILENO, "\r\033[K");
    shown_ = false;
}

void ProgressLine::Finish() {
    Hide();
    active_ = false;
    // Clearing lastPrinted_ means that the same caption in a later operation is printed again off
    // a terminal, and Tick stays silent until a new caption makes the line active.
    caption_.clear();
    lastPrinted_.clear();
    max_ = position_ = 0;
}

// The progress line is drawn in place when standard error is a terminal, and it stays silent when
// quiet.
Console::Console(bool quiet, bool json)
    : quiet_(quiet), json_(json), stdinTerminal_(IsTerminal(STDIN_FILENO)),
      stdoutTerminal_(IsTerminal(STDOUT_FILENO)), stderrTerminal_(IsTerminal(STDERR_FILENO)),
      progress_(stderrTerminal_, !quiet) {}

void Console::Write(int fd, const std::string& bytes) {
    // The progress line shares the terminal with standard output as often as not.
    progress_.Hide();
    WriteAll(fd, bytes);
}

void Console::Result(const std::u16string& line) {
    if (!json_)
        Write(STDOUT_FILENO, TerminalSafeUtf8(line) + "\n");
}

void Console::Error(const std::u16string& text) {
    // Recorded and written in every mode, quiet and JSON included.
    said_.push_back(text);
    Write(STDERR_FILENO, TerminalSafeUtf8(text) + "\n");
}

void Console::Note(const std::u16string& text) {
    if (!quiet_)
        Write(STDERR_FILENO, TerminalSafeUtf8(text) + "\n");
}

void Console::Success(const std::u16string& text) {
    // Recorded even when not printed, so the JSON document still lists it.
    said_.push_back(text);
    if (!quiet_ && !json_)
        Write(STDOUT_FILENO, TerminalSafeUtf8(text) + "\n");
}

void Console::Document(const std::string& json) {
    Write(STDOUT_FILENO, json + "\n");
}

void Console::Prompt(const std::u16string& text) {
    // A space and no newline, so the answer is typed on the same line.
    Write(STDERR_FILENO, TerminalSafeUtf8(text) + " ");
}

void ConsoleMessages::ShowTextMessage(const std::u16string& text) {
    // Only an exact match with a success text goes to standard output.
    if (std::find(success_.begin(), success_.end(), text) != success_.end())
        console_.Success(text);
    else
        console_.Error(text);
}
