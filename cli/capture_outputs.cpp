#include "cli/capture_outputs.h"

#include "cli/console.h"
#include "platform/atomic_file.h"

#include <cerrno>

void ReportWriter::AppendText(std::u16string_view text, std::uint32_t colour) {
    std::u16string lines;
    lines.reserve(text.size());
    for (const char16_t c : text) {
        if (c == u'\n' && afterCarriageReturn_) {
            afterCarriageReturn_ = false; // the LF of a CR LF pair
            continue;
        }
        afterCarriageReturn_ = c == u'\r';
        lines += c == u'\r' ? u'\n' : c;
    }
    if (lines.empty())
        return;
    std::string bytes;
    if (colours_ && (!coloured_ || colour != colour_)) {
        // 0x00BBGGRR, red in the low byte.
        bytes = "\033[38;2;" + std::to_string(colour & 0xFF) + ";" +
                std::to_string(colour >> 8 & 0xFF) + ";" + std::to_string(colour >> 16 & 0xFF) +
                "m";
        coloured_ = true;
        colour_ = colour;
    }
    bytes += TerminalSafeUtf8(lines);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size() ||
        std::fflush(file_) != 0) {
        if (error_ == 0)
            error_ = errno != 0 ? errno : EIO;
    }
}

int ReportWriter::Finish() {
    if (coloured_) {
        std::fputs("\033[0m", file_);
        coloured_ = false;
    }
    if (std::fflush(file_) != 0 && error_ == 0)
        error_ = errno;
    return error_;
}

void WaveRecorder::SetWatchdogEnabled(bool on) {
    watchdog_ = on;
    // The last tick of a finished capture has drawn its last samples and their statistics.
    if (!on)
        TellPending();
}

void WaveRecorder::SetSampleStatCaption(const std::u16string& text) {
    // A new capture empties the caption: the one before it is told with what it had.
    if (text.empty())
        TellPending();
    statistics_ = text;
}

void WaveRecorder::TellPending() {
    if (pendingSamples_ < 0)
        return;
    if (note_)
        note_(number_, pendingSamples_, statistics_);
    pendingSamples_ = -1;
}

void WaveRecorder::Save() {
    if (capture_ == nullptr)
        return;
    ++number_;
    capture_->AppendSamplesCsv(csv_, std::to_string(number_) + ",");
    pendingSamples_ = capture_->SampleCount();
    if (!path_.empty())
        error_ = platform::WriteFileAtomically(path_, csv_.data(), csv_.size());
}

void WaveRecorder::SaveRunning(bool running) {
    if (running && capture_ != nullptr && capture_->SampleCount() > 0)
        Save();
    else if (number_ == 0 && !path_.empty())
        error_ = platform::WriteFileAtomically(path_, csv_.data(), csv_.size()); // no capture came
    TellPending();
}
