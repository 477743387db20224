// quillon-cli capture and receive-upload: what the Print page and the Internet Upgrade page
// take from the ScanTool unasked, polled as the window polls it, into files.
#include "cli/capture_outputs.h"
#include "cli/commands.h"

#include "core/text_fill.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "reception/print_reception.h"
#include "reception/upload_recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kPrintPollMs = 15; // the Print page's poll
constexpr std::uint32_t kWatchdogMs = 1000;
// The upload recorder is ticked more often than the window's once a second, so that an upload
// of many blocks does not take a second a block; it still reads one frame per tick.
constexpr int kUploadTickMs = 100;
constexpr std::uint32_t kPresenceMs = 1000;

std::u16string Number(long long value) {
    return FromUtf8(std::to_string(value));
}

// Runs `tick` every `intervalMs` until it returns false, a termination signal comes, `limitMs`
// (0: none) has passed, or the ScanTool's device node goes away.  Returns the exit status.
template <class Tick>
int Poll(CliSession& session, int intervalMs, double limitSeconds, Tick tick) {
    const std::uint32_t start = platform::TickCount();
    std::uint32_t presenceChecked = start;
    const auto limitMs = static_cast<std::uint64_t>(limitSeconds * 1000.0);
    for (;;) {
        if (!tick())
            return kExitOk;
        const std::uint32_t now = platform::TickCount();
        if (limitMs > 0 && now - start >= limitMs)
            return -1;
        if (now - presenceChecked >= kPresenceMs) {
            presenceChecked = now;
            if (!session.ScanToolPresent()) {
                session.Out().Error(session.State().Texts.LabelStatus);
                return kExitNoScanTool;
            }
        }
        if (session.WaitForSignal(intervalMs))
            return kExitOk;
    }
}

} // namespace

int RunCapture(CliSession& session, const CaptureOptions& options) {
    if (!session.OpenScanTool())
        return NoScanTool(session);
    std::FILE* text = stdout;
    if (!options.Text.empty()) {
        text = std::fopen(options.Text.c_str(), "wb");
        if (text == nullptr) {
            session.Out().Error(FromUtf8(platform::CannotCreateFileText(options.Text, errno)));
            return session.Finish(kExitFailed);
        }
    }
    const bool colours = options.Text.empty() && session.Out().StdoutIsTerminal() &&
                         std::getenv("NO_COLOR") == nullptr;
    ReportWriter pane(text, colours);
    WaveRecorder view(
        options.Wave, [&session](int number, int samples, const std::u16string& statistics) {
            session.Out().Note(FillArguments(session.Texts().CliCaptureWave,
                                             {Number(number), Number(samples), statistics}));
        });
    MainState& state = session.State();
    PrintReception reception(state, pane, view);
    view.Attach(reception.Wave());
    reception.Wave().SetupWaveChart();
    session.Out().Note(session.Texts().CliCaptureWaiting);

    std::uint32_t nextWatchdog = 0;
    bool watchdogRunning = false;
    int status = Poll(session, kPrintPollMs, options.Duration, [&] {
        reception.UartPrintReadTimerTimer();
        // The capture watchdog, a second after it was switched on and every second after.
        const std::uint32_t now = platform::TickCount();
        if (view.WatchdogEnabled() != watchdogRunning) {
            watchdogRunning = view.WatchdogEnabled();
            nextWatchdog = now + kWatchdogMs;
        }
        if (watchdogRunning && static_cast<std::int32_t>(now - nextWatchdog) >= 0) {
            nextWatchdog += kWatchdogMs;
            reception.Wave().TimerMonitorWaveRecvTimer();
        }
        return true;
    });
    // What arrived is kept, also when a signal or the time ended the capture.
    view.SaveRunning(!state.WaveCaptureDone);
    const int textError = pane.Finish();
    if (text != stdout)
        std::fclose(text);
    if (textError != 0 || view.Error() != 0) {
        const std::string& path = textError != 0 ? options.Text : options.Wave;
        session.Out().Error(FromUtf8(platform::CannotCreateFileText(
            path.empty() ? "-" : path, textError != 0 ? textError : view.Error())));
        status = kExitFailed;
    }
    return session.Finish(status < 0 ? kExitOk : status);
}

int RunReceiveUpload(CliSession& session, const UploadOptions& options) {
    if (!session.OpenScanTool())
        return NoScanTool(session);
    UploadRecorder recorder(session.State());
    // By default the window's upload file.
    recorder.SetOutputPath(!options.Out.empty()
                               ? options.Out
                               : UploadFilePathFor(platform::ExecutableDir() + "quillon"));
    bool stored = false;
    int saveError = 0;
    recorder.SetStoredHandler([&](const std::string& path, std::size_t bytes) {
        stored = true;
        session.Out().Success(
            FillArguments(session.Texts().CliUploadStored,
                          {FromUtf8(path), Number(static_cast<long long>(bytes))}));
    });
    recorder.SetSaveFailedHandler([&](int error) { saveError = error; });
    session.Out().Note(session.Texts().CliUploadWaiting);
    int status = Poll(session, kUploadTickMs, options.Timeout, [&] {
        recorder.UartReadDebugTimerTimer();
        return !stored && saveError == 0;
    });
    if (saveError != 0) {
        session.Out().Error(
            FromUtf8(platform::CannotCreateFileText(recorder.OutputPath(), saveError)));
        status = kExitFailed;
    } else if (status < 0) {
        session.Out().Error(FillArguments(session.Texts().CliUploadTimeout,
                                          {Number(static_cast<long long>(options.Timeout))}));
        status = kExitFailed;
    }
    return session.Finish(status);
}
