#pragma once
// Where quillon-cli capture puts what the Print page would show: the report as UTF-8 text (with
// its colours as ANSI sequences on a terminal) and each waveform capture as CSV lines "capture,
// sample, volts".
#include "reception/print_text.h"
#include "reception/wave_capture.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

// The rich-text pane for a file or a terminal.  CR, LF and CR LF each end a line, written as LF.
class ReportWriter final : public IPrintPane {
public:
    // `colours`: the text's colours as 24-bit ANSI sequences (for a terminal).
    ReportWriter(std::FILE* file, bool colours) : file_(file), colours_(colours) {}
    void AppendText(std::u16string_view text, std::uint32_t colour) override;
    void Clear(std::uint32_t) override {}
    // The terminal's colour back to its own.  Returns the errno of the first failed write, 0.
    int Finish();

private:
    std::FILE* file_;
    bool colours_;
    bool afterCarriageReturn_ = false;
    bool coloured_ = false;
    std::uint32_t colour_ = 0;
    int error_ = 0;
};

// The chart's side of the waveform capture: no chart, but each capture's samples kept as CSV,
// written whole to `path` (when given) after every capture, and a note of each capture.
class WaveRecorder final : public IWaveView {
public:
    using Note = std::function<void(int number, int samples, const std::u16string& statistics)>;
    WaveRecorder(std::string path, Note note) : path_(std::move(path)), note_(std::move(note)) {}
    void Attach(const WaveCapture& capture) { capture_ = &capture; }

    bool ChartVisible() const override { return chart_; }
    void ShowChart(bool on) override { chart_ = on; }
    bool WatchdogEnabled() const override { return watchdog_; }
    void SetWatchdogEnabled(bool on) override;
    void SetTrackBarMax(int) override {}
    void SetTrackBarPosition(int) override {}
    void SetSampleStatCaption(const std::u16string& text) override;
    void ChartChanged() override {}
    void CaptureFinished() override { Save(); }

    // At the end of the command: keeps the capture that is `running`, as the end cuts it (with
    // no capture at all, the file holds just its header line).
    void SaveRunning(bool running);
    // The errno of the last failed write of the CSV file, 0 when none failed.
    int Error() const { return error_; }
    int Captures() const { return number_; }

private:
    void Save();
    void TellPending();

    std::string path_;
    Note note_;
    const WaveCapture* capture_ = nullptr;
    std::string csv_ = "capture,sample,volts\n";
    std::u16string statistics_;
    bool chart_ = false;
    bool watchdog_ = false;
    int number_ = 0;
    int pendingSamples_ = -1; // a saved capture whose note waits for its last statistics
    int error_ = 0;
};
