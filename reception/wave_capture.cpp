/*
 * Keeps raw two-byte samples in MainState's WaveData buffer and turns them into the chart model's
 * curve, level lines and left-axis range. AppendWaveSamples grows the buffer and, when the last
 * capture was marked done, starts a new one by clearing the curve and the minimum and maximum
 * lines. The watchdog tick adds only the samples not yet on the curve, moves the bottom axis a
 * page on and passes the new index range to UpdateWaveStatistics. watchdogTag_ counts ticks since
 * samples last arrived, and every model change is reported through IWaveView::ChartChanged.
 */
#include "reception/wave_capture.h"

#include "core/main_state.h"
#include "core/text_fill.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Step in bytes for growing the sample buffer; the overflow guard in AppendWaveSamples also allows
// for one such step.
constexpr std::int32_t kGrowth = 4096;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBackground = 0x512102;

// The volts of every sample value, rounded to 0.1 as the curve shows them: a look-up instead of
// a division and a rounding for each of a million samples.
const std::vector<float>& VoltsOfSamples() {
    // Built once, on the first call; 65536 entries cover every 16-bit sample, e.g. sample 123 maps
    // to 12.3.
    static const std::vector<float> volts = [] {
        std::vector<float> table(0x10000);
        for (std::size_t v = 0; v < table.size(); ++v)
            table[v] = static_cast<float>(WaveCapture::RoundToTenth(static_cast<double>(v) * 0.1));
        return table;
    }();
    return volts;
}

} // namespace

WaveCapture::WaveCapture(MainState& state, IWaveView& view) : state_(state), view_(view) {
    // The four series exist from construction, so indexing them by SeriesIndex works even before
    // SetupWaveChart runs.
    chart_.Series.resize(4);
}

double WaveCapture::RoundToTenth(double value) {
    // Example: 1.23 / 0.1 gives about 12.3, rint makes it 12, and times 0.1 gives 1.2.
    return std::rint(value / 0.1) * 0.1; // the default rounding: ties to even
}

int WaveCapture::SampleCount() const {
    // Two bytes per sample; an odd trailing byte is not counted.
    return state_.WaveBytes / 2;
}

int WaveCapture::Sample(int index) const {
    const auto i = static_cast<std::size_t>(index) * 2;
    // Low byte first: the bytes 0x34, 0x12 give 0x1234 = 4660. The index must be below
    // SampleCount().
    return state_.WaveData[i] | state_.WaveData[i + 1] << 8;
}

void WaveCapture::SetupWaveChart() {
    chart_.Background = kBackground;
    chart_.MaxPointsPerPage = kPagePoints;
    chart_.SetBottomRange(0, kPagePoints - 1);
    chart_.Bottom.Automatic = false;
    chart_.Bottom.LabelColour = kWhite;
    chart_.Bottom.Title = state_.Ui.ChartAxisTime;
    chart_.Bottom.TitleColour = kYellow;
    chart_.Bottom.TitleSize = 10;
    chart_.Left.Automatic = true;
    chart_.Left.LabelColour = kWhite;
    chart_.Left.Grid = false;
    chart_.Left.Title = state_.Ui.ChartAxisVoltage;
    chart_.Left.TitleColour = kYellow;
    chart_.Left.TitleSize = 10;
    // assign replaces every series with a default one, dropping held points, before the marks and
    // the dashed pen are set.
    chart_.Series.assign(4, ChartSeries{});
    chart_.Series[kMinLine].MarksVisible = true;
    chart_.Series[kMaxLine].MarksVisible = true;
    chart_.Series[kCursorLine].MarksVisible = true;
    chart_.Series[kCursorLine].Pen = ChartPen::Dash;
    view_.SetTrackBarMax(0);
    view_.SetTrackBarPosition(0);
    view_.ChartChanged();
}

void WaveCapture::ShowWaveChart(bool on) {
    // Returns only when the state flag, the chart's visibility and the watchdog all already match;
    // any mismatch redoes every step.
    if (on == state_.ChartShown && on == view_.ChartVisible() && on == view_.WatchdogEnabled())
        return;
    state_.ChartShown = on;
    view_.ShowChart(on);
    watchdogTag_ = 0;
    view_.SetWatchdogEnabled(on);
    if (on) {
        chart_.SetBottomRange(0, kPagePoints - 1);
        view_.ChartChanged();
    }
}

void WaveCapture::AppendWaveSamples(const std::uint8_t* payload, int count) {
    // Keeps WaveCapacity plus one growth step within INT_MAX, so the loop below cannot overflow.
    // Example: capacity 4096, 4000 bytes held, count 5000: 9000 needed, so capacity grows to 8192
    // and then 12288.
    if (count < 0 || count > INT_MAX - kGrowth - state_.WaveCapacity)
        return; // beyond what a 32-bit count can hold
    if (state_.WaveBytes + count > state_.WaveCapacity) {
        // Grown in steps of 4096 bytes until the payload fits, whatever its length.
        while (state_.WaveBytes + count > state_.WaveCapacity)
            state_.WaveCapacity += kGrowth;
        state_.WaveData.resize(static_cast<std::size_t>(state_.WaveCapacity));
    }
    // The first payload after a finished capture starts a new one; the cursor line is kept. The
    // buffer was already grown for the old byte count, which is enough after the reset.
    if (state_.WaveCaptureDone) {
        state_.WaveCaptureDone = false;
        state_.WaveBytes = 0;
        for (const int s : {kCurve, kMinLine, kMaxLine})
            chart_.Series[static_cast<std::size_t>(s)].Clear();
        view_.SetSampleStatCaption(u"");
        view_.SetWatchdogEnabled(true);
        ShowWaveChart(true);
        view_.ChartChanged();
    }
    // A zero count still restarts a finished capture and resets the watchdog, but copies nothing.
    if (count > 0)
        std::memcpy(state_.WaveData.data() + state_.WaveBytes, payload,
                    static_cast<std::size_t>(count));
    state_.WaveBytes += count;
    watchdogTag_ = 0;
}

void WaveCapture::FinishWaveCapture() {
    // CaptureFinished fires only on the change from running to done, so a repeated end frame only
    // pages back to the start.
    const bool running = !state_.WaveCaptureDone;
    state_.WaveCaptureDone = true;
    ScrollWaveChart(0);
    if (running)
        view_.CaptureFinished();
}

void WaveCapture::AppendSamplesCsv(std::string& out, std::string_view prefix) const {
    const int count = SampleCount();
    // About 12 bytes per line beyond the prefix is an estimate; append grows the string if a line
    // is longer.
    out.reserve(out.size() + static_cast<std::size_t>(count) * (prefix.size() + 12));
    char line[48];
    for (int i = 0; i < count; ++i) {
        // Example: sample 1234 at index 5 gives the line "5,123.4".
        const int n =
            std::snprintf(line, sizeof line, "%d,%.1f\n", i, RoundToTenth(Sample(i) * 0.1));
        out.append(prefix);
        out.append(line, static_cast<std::size_t>(n));
    }
}

void WaveCapture::ScrollWaveChart(int first) {
    chart_.SetBottomRange(first, first + kPagePoints - 1);
    view_.SetTrackBarPosition(first);
    view_.ChartChanged();
}

void WaveCapture::TimerMonitorWaveRecvTimer() {
    // Reset to 0 by AppendWaveSamples and ShowWaveChart, so it counts the ticks since the last
    // samples arrived.
    ++watchdogTag_;
    ChartSeries& curve = chart_.Series[kCurve];
    const int count = static_cast<int>(curve.Count());
    const int n = SampleCount();
    if (count < n) {
        const std::vector<float>& volts = VoltsOfSamples();
        curve.AddAtIndexes(
            static_cast<std::size_t>(n),
            [&](std::size_t i) {
                return volts[static_cast<std::size_t>(Sample(static_cast<int>(i)))];
            },
            kRed);
        // When the samples reach the page's end, the view moves one page on: with maximum 1023 and
        // n = 1500 it becomes 1024 ... 2047, one page however far n has gone.
        const int m = static_cast<int>(chart_.Bottom.Maximum);
        if (n >= m)
            chart_.SetBottomRange(m + 1, m + kPagePoints);
        // Passes the first new index and the end index, so only new samples are scanned.
        UpdateWaveStatistics(count, n);
        // The maximum leaves one full page in view; position n is clamped by the track bar.
        view_.SetTrackBarMax(n > kPagePoints ? n - kPagePoints : 0);
        view_.SetTrackBarPosition(n);
        view_.ChartChanged();
    } else if (watchdogTag_ == 2) {
        // The second quiet tick shows the whole curve.
        view_.SetTrackBarPosition(0);
        // At least a full page, even for a short curve.
        chart_.SetBottomRange(0, std::max(n, kPagePoints));
        view_.ChartChanged();
    }
    if (state_.WaveCaptureDone)
        view_.SetWatchdogEnabled(false);
}

void WaveCapture::UpdateWaveStatistics(int first, int count) {
    // `count` is the end index, exclusive; `first` is the first new sample.
    if (count < 1)
        return;
    // v = sample x 0.1 grows with the sample, so the lowest and highest sample give the
    // lowest and highest v: compared as integers, converted once.
    int i = first;
    // A capture starting at 0 seeds the extremes from sample 0, so the last capture's extremes do
    // not carry over; later calls extend the held ones.
    if (first == 0) {
        minimum_ = maximum_ = static_cast<float>(Sample(0) * 0.1);
        i = 1;
    }
    if (i < count) {
        int low = Sample(i);
        int high = low;
        for (++i; i < count; ++i) {
            const int s = Sample(i);
            low = s < low ? s : low;
            high = s > high ? s : high;
        }
        maximum_ = std::max(maximum_, static_cast<float>(high * 0.1));
        minimum_ = std::min(minimum_, static_cast<float>(low * 0.1));
    }
    minimum_ = static_cast<float>(RoundToTenth(minimum_));
    maximum_ = static_cast<float>(RoundToTenth(maximum_));

    ChartSeries& minLine = chart_.Series[kMinLine];
    minLine.Clear();
    // The level lines sit 0.1 outside the extremes across 0 ... count: a minimum of 1.2 draws its
    // line at 1.1.
    minLine.Add(0, minimum_ - 0.1, kYellow);
    minLine.Add(count, minimum_ - 0.1, kYellow);
    ChartSeries& maxLine = chart_.Series[kMaxLine];
    maxLine.Clear();
    maxLine.Add(0, maximum_ + 0.1, kYellow);
    maxLine.Add(count, maximum_ + 0.1, kYellow);

    // A 10% margin each side: minimum 1.0 and maximum 3.0 give an axis of 0.8 ... 3.2. Equal
    // extremes give a range without height.
    const double margin = (maximum_ - minimum_) * 0.1;
    chart_.Left.Automatic = false;
    chart_.Left.Minimum = 0;
    chart_.Left.Maximum = RoundToTenth(maximum_ + margin);
    chart_.Left.Minimum = RoundToTenth(minimum_ - margin);
    chart_.Left.Increment = 0.1;

    // Fills ChartMinMax's two arguments with the minimum and maximum at one decimal, with the
    // user's separator.
    view_.SetSampleStatCaption(
        FillArguments(state_.Ui.ChartMinMax, {FormatDecimal(minimum_, 1, decimalSeparator_),
                                              FormatDecimal(maximum_, 1, decimalSeparator_)}));
}

void WaveCapture::Chart1Click(double x, double y) {
    ChartSeries& cursor = chart_.Series[kCursorLine];
    cursor.Clear();
    // A click at (300, 2.46) draws a green line from (0, 2.5) to (300, 2.5).
    y = RoundToTenth(y);
    cursor.Add(0, y, kGreen);
    cursor.Add(x, y, kGreen);
    view_.ChartChanged();
}

void WaveCapture::ClearChart() {
    // Clears all four series, the cursor line too; the buffer keeps its capacity and
    // WaveCaptureDone is left as it is.
    for (ChartSeries& series : chart_.Series)
        series.Clear();
    state_.WaveBytes = 0;
    ShowWaveChart(false);
    view_.ChartChanged();
}
