// The same stream from the simulated ScanTool, once to the window's Print page (offscreen) and
// once to quillon-cli capture: the report's lines and the waveform's samples must be the same.
#include "app/form_main.h"
#include "app/print_page.h"
#include "reception/ui/rich_text_pane.h"
#include "tests/support/sim_harness.h"
#include "tests/support/window_doubles.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace {

using namespace quillon::test;

constexpr int kWait = 15000;
// Code-page escapes cut by the reads, fixed phrases, colours, then a whole waveform capture.
const char* const kReport = "report codepage=936 split=7 gap_ms=3";
const char* const kWave = "wave_sweep count=1500";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// quillon-cli with `args`, its output in `log`.
pid_t StartCli(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    std::string exe = QUILLON_CLI_EXE;
    argv.push_back(exe.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TEST(PrintCompare, CaptureGivesTheLinesAndSamplesThePrintPageShows) {
    SimHarness sim;
    ASSERT_TRUE(sim.Start()) << sim.Error();
    ScopedSimEnvironment env(sim);

    // The window.
    std::vector<std::string> windowLines;
    std::string windowCsv;
    {
        RecordingMessages messages;
        FormMainOptions options;
        options.LangIniPath = sim.ScratchDir() + "/lang.ini";
        options.UploadPath = sim.ScratchDir() + "/upload.dat";
        options.MessageBox = &messages;
        options.WatchDevices = false;
        TFormMain form(options);
        form.show();
        form.SwitchTabImgBtn(1); // the port is open and polled from here on
        ASSERT_TRUE(sim.Ok(kReport));
        TRichTextPane& pane = *form.PrintPage().RichEdit();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pane.PlainText().contains(QStringLiteral("Tester: ScanTool")); }, kWait));
        for (const QString& line : pane.Lines())
            windowLines.push_back(line.toStdString());
        ASSERT_TRUE(sim.Ok(kWave));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return form.State().ChartShown && !form.TimerMonitorWaveRecv->isActive(); },
            kWait));
        form.PrintPage().Reception().Wave().AppendSamplesCsv(windowCsv);
    }
    ASSERT_GT(windowLines.size(), 5u);
    ASSERT_EQ(std::count(windowCsv.begin(), windowCsv.end(), '\n'), 1500);

    // The command line, on the port the window has let go.
    const std::string text = sim.ScratchDir() + "/report.txt";
    const std::string wave = sim.ScratchDir() + "/wave.csv";
    const pid_t cli =
        StartCli({"capture", "--text", text, "--wave", wave}, sim.ScratchDir() + "/cli.txt");
    ASSERT_GT(cli, 0);
    // Opening the port discards what came before: the stream starts once it is polled.
    ASSERT_TRUE(sim.Ok("wait reader=print", std::chrono::milliseconds(kWait)));
    ASSERT_TRUE(sim.Ok(kReport));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ReadFile(text).find("Tester: ScanTool") != std::string::npos; }, kWait));
    ASSERT_TRUE(sim.Ok(kWave));
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(wave); }, kWait));
    ::kill(cli, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(cli, &status, 0), cli);
    EXPECT_EQ(WEXITSTATUS(status), 130) << ReadFile(sim.ScratchDir() + "/cli.txt");

    EXPECT_EQ(SplitLines(ReadFile(text)), windowLines);
    std::vector<std::string> samples = SplitLines(ReadFile(wave));
    ASSERT_FALSE(samples.empty());
    EXPECT_EQ(samples.front(), "capture,sample,volts");
    samples.erase(samples.begin());
    for (std::string& line : samples) {
        ASSERT_EQ(line.rfind("1,", 0), 0u) << line; // all of the first capture
        line.erase(0, 2);
    }
    EXPECT_EQ(samples, SplitLines(windowCsv));
}

} // namespace
