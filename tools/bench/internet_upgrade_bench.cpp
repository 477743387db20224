// The whole internet upgrade on loopback against the sum of its parts measured alone in the same
// run.  A 1 MiB ROM and a 512 KiB FLASH image are served (with their MD5 trailers) by the test
// update server; the simulated ScanTool takes the burns.  Each round measures
//   the parts:    the check-upgrade request (the program's client alone), both downloads
//                 (curl's own transfer times), both digest checks (CheckMd5Trailer on curl's
//                 copies) and, with `burn_bench device`, the ScanTool's requests and both burns
//                 (blocks alone, without process start) once before and once after the
//                 workflow, averaged: the host's speed drifts, and the burns are most of the sum,
//   the workflow: the real main window (offscreen unless QT_QPA_PLATFORM says otherwise), from
//                 the click on Check Update to "Upgrade finished!",
// and prints what the workflow adds to the sum of the parts; medians over the rounds at the end,
// also against downloads and burns alone (the parts this benchmark first counted).
//
//   internet_upgrade_bench [rounds, default 5] [ROM bytes] [FLASH bytes]
#include "app/controls.h"
#include "app/form_main.h"
#include "bench_util.h"
#include "core/ports.h"
#include "upgrade/http_client.h"
#include "upgrade/image_check.h"
#include "upgrade/internet_indicator.h"
#include "upgrade/update_server.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef QUILLON_SOURCE_DIR
#define QUILLON_SOURCE_DIR "."
#endif
#ifndef QUILLON_BURN_BENCH
#define QUILLON_BURN_BENCH "burn_bench"
#endif

namespace {

constexpr double kSteadyDrift = 0.05;

const std::string kSimulator = QUILLON_SOURCE_DIR "/tools/scantool_sim.py";
const std::string kServer = QUILLON_SOURCE_DIR "/tools/update_server.py";

// Notes when "Upgrade finished!" appears; every other message is kept for the report.
struct TimingMessages : IMessageBox {
    void ShowTextMessage(const std::u16string& text) override {
        if (text == u"Upgrade finished!")
            finishedAt = bench::Now();
        else
            others.push_back(text);
    }
    double finishedAt = 0;
    std::vector<std::u16string> others;
};

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool SameFile(const std::string& a, const std::string& b) {
    const std::string x = ReadText(a);
    return !x.empty() && x == ReadText(b);
}

// curl's own transfer time for one URL, or -1.
double CurlSeconds(const std::string& url, const std::string& file, const std::string& scratch) {
    const std::string timing = scratch + "/curl.txt";
    if (bench::Run({"curl", "-s", "-f", "-o", file, "-w", "%{time_total}", url}, timing) != 0)
        return -1;
    return std::atof(ReadText(timing).c_str());
}

// The check-upgrade request alone, with the program's own client (the one a plain http:// host
// gets) and nothing run while it waits; -1 when no offer came.
double OfferSeconds(const std::string& url) {
    const std::string body = "types=KV100&subtype=STD";
    char reply[4096];
    const double start = bench::Now();
    const int stored = HttpRequest(url.c_str(), body.c_str(), static_cast<int>(body.size()), reply,
                                   sizeof reply, 5000);
    const double elapsed = bench::Now() - start;
    return stored > 2 && std::string(reply, 2) == "ok" ? elapsed : -1;
}

// CheckMd5Trailer's time on a downloaded copy (which it cuts), or -1 when the digest is wrong.
double DigestSeconds(const std::string& file) {
    const double start = bench::Now();
    const int verdict = CheckMd5Trailer(file);
    const double elapsed = bench::Now() - start;
    return verdict == 0 ? elapsed : -1;
}

struct Burn {
    double requests = -1; // device information and size notice
    double blocks = -1;
};

// What burn_bench reports for one burn; negative times when it failed.
Burn BurnSeconds(int kind, const std::string& file, const std::string& scratch) {
    const std::string output = scratch + "/burn.txt";
    if (bench::Run({QUILLON_BURN_BENCH, "device", std::to_string(kind), file}, output) != 0)
        return {};
    const std::string text = ReadText(output);
    const std::size_t in = text.find(" in ");
    const std::size_t after = text.find("requests in ");
    if (in == std::string::npos || after == std::string::npos)
        return {};
    return {std::atof(text.c_str() + after + 12), std::atof(text.c_str() + in + 4)};
}

// One click on Check Update in a fresh main window; seconds to "Upgrade finished!", or -1.
double WorkflowSeconds(const std::string& scratch) {
    TimingMessages messages;
    FormMainOptions options;
    options.LangIniPath = scratch + "/lang.ini";
    options.UploadPath = scratch + "/upload.dat";
    options.MessageBox = &messages;
    options.WatchDevices = false;
    TFormMain form(options);
    form.show();
    form.Indicator().TimerCheckInternetTimer(); // online (QUILLON_ONLINE=1)
    // A mechanic clicks a while after the window came up: what the window prepares after its
    // first frame is done by then, and is not part of the upgrade.
    QEventLoop settle;
    QTimer::singleShot(200, &settle, &QEventLoop::quit);
    settle.exec();
    auto* button = form.Control<TClickLabel>("Button_InternetUpdate");
    const double start = bench::Now();
    emit button->clicked();
    for (const auto& text : messages.others)
        std::fprintf(stderr, "message: %s\n", QString::fromStdU16String(text).toUtf8().data());
    return messages.finishedAt > 0 ? messages.finishedAt - start : -1;
}

struct Round {
    double offer, curlRom, curlFlash, md5Rom, md5Flash, requests, burnRom, burnFlash, workflow;
    // How far the burns measured after the workflow differ from those before it: the host's
    // speed changed during the round by about as much.
    double drift = 0;
    double Parts() const {
        return offer + curlRom + curlFlash + md5Rom + md5Flash + requests + burnRom + burnFlash;
    }
    double TransfersOnly() const { return curlRom + curlFlash + burnRom + burnFlash; }
};

void Print(const char* name, const Round& r) {
    std::printf("%-8s offer %6.4f  curl %6.4f %6.4f  md5 %6.4f %6.4f  requests %6.4f  burn %6.4f "
                "%6.4f  sum %6.4f s | workflow %6.4f s  adds %+6.2f %% (%+6.2f %% over downloads "
                "and burns)  drift %4.1f %%\n",
                name, r.offer, r.curlRom, r.curlFlash, r.md5Rom, r.md5Flash, r.requests, r.burnRom,
                r.burnFlash, r.Parts(), r.workflow, (r.workflow / r.Parts() - 1) * 100,
                (r.workflow / r.TransfersOnly() - 1) * 100, r.drift * 100);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::size_t romBytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1u << 20;
    const std::size_t flashBytes = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 1u << 19;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

    const std::string scratch = bench::MakeScratch("quillon-iu-bench");
    for (const char* folder : {"/served", "/dev", "/sys/class/tty", "/burned", "/tmp", "/fetched"})
        bench::Run({"mkdir", "-p", scratch + folder});
    const std::string rom = scratch + "/served/a.rom";
    const std::string flash = scratch + "/served/b.fls";
    if (!bench::WriteRandomFile(rom, romBytes) || !bench::WriteRandomFile(flash, flashBytes)) {
        std::fprintf(stderr, "cannot write the images\n");
        return 1;
    }

    bench::Child server;
    bench::Child sim;
    std::string line;
    if (!server.Start({"python3", kServer, "--images", scratch + "/served", "--log",
                       scratch + "/requests.jsonl"}) ||
        !server.ReadLine(line) || line.rfind("READY ", 0) != 0) {
        std::fprintf(stderr, "the update server did not start\n");
        return 1;
    }
    const std::string host = "127.0.0.1:" + line.substr(6);
    if (!sim.Start({"python3", kSimulator, "--dev-dir", scratch + "/dev", "--sysfs-root",
                    scratch + "/sys", "--image-dir", scratch + "/burned"}) ||
        !sim.ReadLine(line) || line.rfind("READY", 0) != 0) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    auto command = [](bench::Child& child, const std::string& text) {
        std::string answer;
        return write(child.in, (text + "\n").data(), text.size() + 1) ==
                   static_cast<ssize_t>(text.size() + 1) &&
               child.ReadLine(answer) && answer.rfind("ok", 0) == 0;
    };
    // The simulated ScanTool holds ROM 1.0.0 and FLASH 1.0.0: both images are newer.
    if (!command(server, "offer key=default rom=1.0.2:a.rom flash=2.0.1:b.fls")) {
        std::fprintf(stderr, "the offer was refused\n");
        return 1;
    }
    setenv("QUILLON_DEV_DIR", (scratch + "/dev").c_str(), 1);
    setenv("QUILLON_SYSFS_ROOT", (scratch + "/sys").c_str(), 1);
    setenv("QUILLON_UPDATE_HOST", host.c_str(), 1);
    setenv("QUILLON_ONLINE", "1", 1);
    setenv("TMPDIR", (scratch + "/tmp").c_str(), 1);

    int qtArgc = 1;
    char name[] = "internet_upgrade_bench";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);

    std::printf(
        "ROM %zu bytes, FLASH %zu bytes (each served with its 48-byte trailer), %d rounds\n",
        romBytes, flashBytes, rounds);
    const std::string base = "http://" + host + "/quillon/images/";
    std::vector<Round> all;
    bool ok = true;
    for (int i = 0; i < rounds && ok; ++i) {
        Round r{};
        r.offer = OfferSeconds("http://" + host + kCheckUpgradePath);
        r.curlRom = CurlSeconds(base + "a.rom", scratch + "/fetched/a.rom", scratch);
        r.curlFlash = CurlSeconds(base + "b.fls", scratch + "/fetched/b.fls", scratch);
        r.md5Rom = DigestSeconds(scratch + "/fetched/a.rom");
        r.md5Flash = DigestSeconds(scratch + "/fetched/b.fls");
        // The burns go in the images as the workflow sends them: without their trailers.
        const Burn romBefore = BurnSeconds(1, rom, scratch);
        const Burn flashBefore = BurnSeconds(2, flash, scratch);
        r.workflow = WorkflowSeconds(scratch);
        ok = r.workflow >= 0 && SameFile(rom, scratch + "/burned/rom.bin") &&
             SameFile(flash, scratch + "/burned/flash.bin");
        const Burn romAfter = BurnSeconds(1, rom, scratch);
        const Burn flashAfter = BurnSeconds(2, flash, scratch);
        r.burnRom = (romBefore.blocks + romAfter.blocks) / 2;
        r.burnFlash = (flashBefore.blocks + flashAfter.blocks) / 2;
        const double before = romBefore.blocks + flashBefore.blocks;
        const double after = romAfter.blocks + flashAfter.blocks;
        r.drift = std::abs(after - before) / ((after + before) / 2);
        r.requests =
            (romBefore.requests + romAfter.requests + flashBefore.requests + flashAfter.requests) /
            2;
        for (const Burn& b : {romBefore, flashBefore, romAfter, flashAfter})
            ok = ok && b.requests >= 0 && b.blocks >= 0;
        ok = ok && r.offer >= 0 && r.curlRom >= 0 && r.curlFlash >= 0 && r.md5Rom >= 0 &&
             r.md5Flash >= 0;
        if (!ok) {
            std::fprintf(stderr, "round %d failed\n", i + 1);
            break;
        }
        Print(("round " + std::to_string(i + 1)).c_str(), r);
        all.push_back(r);
    }
    if (ok) {
        auto median = [&all](double Round::*field) {
            std::vector<double> values;
            for (const Round& r : all)
                values.push_back(r.*field);
            return bench::Median(values);
        };
        const Round m{median(&Round::offer),   median(&Round::curlRom),   median(&Round::curlFlash),
                      median(&Round::md5Rom),  median(&Round::md5Flash),  median(&Round::requests),
                      median(&Round::burnRom), median(&Round::burnFlash), median(&Round::workflow)};
        Print("median", m);
        // Other load only ever adds time: the fastest of each is the least disturbed figure.
        auto fastest = [&all](double Round::*field) {
            double best = all.front().*field;
            for (const Round& r : all)
                best = std::min(best, r.*field);
            return best;
        };
        Print("fastest",
              Round{fastest(&Round::offer), fastest(&Round::curlRom), fastest(&Round::curlFlash),
                    fastest(&Round::md5Rom), fastest(&Round::md5Flash), fastest(&Round::requests),
                    fastest(&Round::burnRom), fastest(&Round::burnFlash),
                    fastest(&Round::workflow)});
        // Parts and workflow of one round run seconds apart, so the rounds' own ratios suffer
        // less from other load on the machine than the ratio of the medians.
        std::vector<double> ratios, transfersOnly, steady;
        for (const Round& r : all) {
            ratios.push_back((r.workflow / r.Parts() - 1) * 100);
            transfersOnly.push_back((r.workflow / r.TransfersOnly() - 1) * 100);
            if (r.drift <= kSteadyDrift)
                steady.push_back(ratios.back());
        }
        std::printf("median of the rounds' figures: the workflow adds %+.2f %% to the sum of its "
                    "parts (%+.2f %% to downloads and burns alone)\n",
                    bench::Median(ratios), bench::Median(transfersOnly));
        // A round whose burns took different times before and after it ran while the host
        // changed speed (other guests of a shared machine): its figure says more about the
        // host than about the workflow.
        if (!steady.empty())
            std::printf("median of the %zu rounds whose burns before and after agree within %.0f "
                        "%%: the workflow adds %+.2f %% to the sum of its parts\n",
                        steady.size(), kSteadyDrift * 100, bench::Median(steady));
        else
            std::printf("no round's burns before and after agree within %.0f %%\n",
                        kSteadyDrift * 100);
    }
    sim.Finish();
    server.Finish();
    bench::RemoveTree(scratch);
    return ok ? 0 : 1;
}
