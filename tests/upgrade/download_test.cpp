// Downloads from the test update server into a scratch temporary folder, over HTTP and https.
#include "upgrade/download.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/main_state.h"
#include "platform/pending_files.h"
#include "tests/support/window_doubles.h"
#include "tests/upgrade/upgrade_test_util.h"
#include "upgrade/image_check.h"
#include "upgrade/md5.h"

namespace {

namespace fs = std::filesystem;
using quillon::test::ImageBytes;
using quillon::test::ReadFileBytes;
using quillon::test::ScopedEnv;
using quillon::test::ScopedUpdateHost;
using quillon::test::TransportServerSuite;

// Server paths of the two images that the suite serves.
const std::string kRom = "/quillon/images/a.rom";
const std::string kFlash = "/quillon/images/b.fls";
// Served sizes are the image bytes plus the 48 trailer bytes that Served appends, a 16-character
// marker and 32 hex digits; 1000 gives 1048 and 3000 gives 3048.
constexpr int kRomServed = 1000 + 48;
constexpr int kFlashServed = 3000 + 48;

class DownloadTest : public TransportServerSuite {
protected:
    void SetUp() override {
        TransportServerSuite::SetUp();
        // Each test gets its own folder, and TMPDIR points at it, so downloads land there and
        // Files() sees only them.
        char pattern[] = "/tmp/quillon-dl-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir_ = pattern;
        tmpdir_ = std::make_unique<ScopedEnv>("TMPDIR", dir_);
        // The host variable is set after the suite's SetUp, so Server() already knows its port.
        host_ = std::make_unique<ScopedUpdateHost>(Server());
        // The loop runs up to kProgressTextCount inclusive and restores all count + 1 default
        // progress texts before each test.
        for (int n = 0; n <= kProgressTextCount; ++n)
            ProgressTexts[static_cast<std::size_t>(n)] =
                kProgressTextDefaults[static_cast<std::size_t>(n)];
        // Gauge and label write to one shared log, so the order of captions and gauge calls across
        // both can be checked.
        gauge.log = &log;
        label.log = &log;
        state.CurrentGauge = &gauge;
        state.CurrentStatusLabel = &label;
        state.Pump = &pump;
        // The global stall timeout is saved here and restored in TearDown, since several tests
        // change it.
        savedStall_ = DownloadStallTimeoutMs;
        DownloadStallTimeoutMs = 600; // silence and stalls end quickly
    }
    void TearDown() override {
        DownloadStallTimeoutMs = savedStall_;
        // The environment variables are undone in reverse order of SetUp before the folder is
        // removed.
        host_.reset();
        tmpdir_.reset();
        fs::remove_all(dir_);
    }
    // Names of the files in the temporary folder.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        // directory_iterator gives no fixed order, hence the sort.
        for (const auto& entry : fs::directory_iterator(dir_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Builds the bytes the server sends for an image of this size and seed: the image, the marker,
    // then its MD5 as 32 lowercase hex digits; e.g. digest byte 0x3a adds '3' and 'a'.
    static std::vector<std::uint8_t> Served(std::size_t size, std::uint32_t seed) {
        auto bytes = ImageBytes(size, seed);
        Md5Context context;
        Md5Init(&context);
        Md5Update(&context, bytes.data(), bytes.size());
        std::uint8_t digest[16];
        Md5Final(digest, &context);
        const std::string magic = "md5_check-v1.0.0";
        bytes.insert(bytes.end(), magic.begin(), magic.end());
        static const char digits[] = "0123456789abcdef";
        for (std::uint8_t b : digest) {
            bytes.push_back(static_cast<std::uint8_t>(digits[b >> 4]));
            bytes.push_back(static_cast<std::uint8_t>(digits[b & 15]));
        }
        return bytes;
    }

    MainState state;
    RecordingGauge gauge;
    RecordingLabel label;
    TestPump pump;
    std::vector<std::string> log;
    std::string dir_;

private:
    std::unique_ptr<ScopedEnv> tmpdir_;
    std::unique_ptr<ScopedUpdateHost> host_;
    int savedStall_ = 0;
};

TEST_P(DownloadTest, ReportsEachStepInLabelAndGauge) {
    // The handle must be the request time in seconds, so it is bracketed by clocks read before and
    // after the download.
    const auto before = std::time(nullptr);
    const std::string path = DownloadFirmwareFile(state, kRom, kRomServed);
    const auto after = std::time(nullptr);
    ASSERT_EQ(path, dir_ + "/a.rom");
    EXPECT_EQ(ReadFileBytes(path), Served(1000, 1));
    EXPECT_EQ(Files(), std::vector<std::string>{"a.rom"});

    // The URL: the server path, "?handle=" and the time in seconds.
    const auto requests = NewRequests();
    ASSERT_EQ(requests.size(), 1u);
    std::smatch match;
    ASSERT_TRUE(std::regex_match(requests[0].target, match,
                                 std::regex(R"(/quillon/images/a\.rom\?handle=(\d+))")))
        << requests[0].target;
    const long handle = std::stol(match[1]);
    EXPECT_GE(handle, before);
    EXPECT_LE(handle, after);

    const std::string url = Server().Url(requests[0].target);
    // Eight entries at least: five opening ones, one caption-and-position pair and the final
    // caption.
    ASSERT_GE(log.size(), 8u);
    const std::vector<std::string> opening(log.begin(), log.begin() + 5);
    EXPECT_EQ(opening, (std::vector<std::string>{
                           "caption Finding resource 127.0.0.1", "caption Connecting to 127.0.0.1",
                           "caption Sending request...", "caption Start to download " + url,
                           "max " + std::to_string(kRomServed)}));
    // Then "Downloading..." with a rising position that ends at the whole file, and the end.
    int last = -1;
    // Pairs start at index 5, and i + 1 < size stops before the final caption; positions must
    // strictly rise and end at 1048.
    for (std::size_t i = 5; i + 1 < log.size(); i += 2) {
        EXPECT_EQ(log[i], "caption Downloading files from internet...");
        ASSERT_EQ(log[i + 1].rfind("position ", 0), 0u) << log[i + 1];
        const int position = std::stoi(log[i + 1].substr(9));
        EXPECT_GT(position, last);
        last = position;
    }
    EXPECT_EQ(last, kRomServed);
    EXPECT_EQ(log.back(), "caption Complete downloading " + url);
    // A pump count at least as large as the number of captions means the pump ran at least once
    // per report.
    EXPECT_GE(pump.count, static_cast<int>(label.captions.size())); // ran after every report
}

TEST_P(DownloadTest, TwoDownloadsShareOneGaugeRun) {
    // Both phases report on one gauge sized for both files: the ROM fills it up to 1048, and the
    // flash continues from there up to 1048 + 3048 = 4096.
    state.DownloadPhase = 1;
    state.RomDownloadSize = kRomServed;
    state.FlashDownloadSize = kFlashServed;
    ASSERT_FALSE(DownloadFirmwareFile(state, kRom, kRomServed).empty());
    EXPECT_EQ(gauge.Max(), kRomServed + kFlashServed);
    EXPECT_EQ(gauge.positions.back(), kRomServed);
    const std::size_t romReports = gauge.positions.size();

    state.DownloadPhase = 2;
    ASSERT_FALSE(DownloadFirmwareFile(state, kFlash, kFlashServed).empty());
    EXPECT_EQ(gauge.Max(), kRomServed + kFlashServed);
    // Only the positions recorded during the second download.
    const std::vector<int> flash(gauge.positions.begin() + static_cast<long>(romReports),
                                 gauge.positions.end());
    ASSERT_FALSE(flash.empty());
    EXPECT_GT(flash.front(), kRomServed);
    EXPECT_EQ(flash.back(), kRomServed + kFlashServed);
    EXPECT_TRUE(std::is_sorted(gauge.positions.begin(), gauge.positions.end()));
}

TEST_P(DownloadTest, CloseRequestCancelsAndLeavesNoFile) {
    // Trickling 64 bytes every 0.02 s keeps the download running across many pumps; count=1 limits
    // the fault to one request.
    ASSERT_TRUE(Server().Fault("trickle target=images bytes=64 interval=0.02 count=1"));
    pump.onPump = [&](int) {
        if (!gauge.positions.empty())
            state.CloseRequested = true; // the user closes the window mid-download
    };
    // A cancelled download returns an empty path and leaves no partial file behind.
    EXPECT_EQ(DownloadFirmwareFile(state, kFlash, kFlashServed), "");
    EXPECT_LT(gauge.positions.back(), kFlashServed);
    EXPECT_TRUE(Files().empty());
}

// The skin's close button ends the process without unwinding the download: it removes the
// temporary file first.  A finished download's file is not the download's any more.
TEST_P(DownloadTest, PendingFilesAreTheDownloadsUnderWayOnly) {
    ASSERT_TRUE(Server().Fault("trickle target=images bytes=64 interval=0.02 count=1"));
    std::vector<std::string> before, after;
    pump.onPump = [&](int) {
        // Acts only once: on the first pump after a position, since it then sets CloseRequested.
        if (gauge.positions.empty() || state.CloseRequested)
            return;
        before = Files();
        platform::RemovePendingFiles(); // what the close button does before it ends the process
        after = Files();
        state.CloseRequested = true;
    };
    EXPECT_EQ(DownloadFirmwareFile(state, kFlash, kFlashServed), "");
    ASSERT_EQ(before.size(), 1u);
    // The file under way carries ".part-" in its name, and RemovePendingFiles deletes it.
    EXPECT_NE(before[0].find(".part-"), std::string::npos) << before[0];
    EXPECT_TRUE(after.empty());

    pump.onPump = nullptr;
    state.CloseRequested = false;
    // A finished download is no longer pending, so the second RemovePendingFiles keeps its file.
    const std::string path = DownloadFirmwareFile(state, kFlash, kFlashServed);
    ASSERT_FALSE(path.empty());
    platform::RemovePendingFiles();
    EXPECT_TRUE(fs::exists(path));
}

TEST_P(DownloadTest, WindowStaysAliveWhileTheServerIsSilent) {
    DownloadStallTimeoutMs = 60000; // only the close request can end it soon
    ASSERT_TRUE(Server().Fault("silent target=images count=1"));
    int pumpsAfterRequest = 0;
    pump.onPump = [&](int) {
        // Counts pumps while the label still shows "Sending request...", because the silent server
        // never answers; the fifth such pump requests the close.
        if (!label.captions.empty() && label.Caption() == u"Sending request..." &&
            ++pumpsAfterRequest == 5)
            state.CloseRequested = true;
    };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DownloadFirmwareFile(state, kFlash, kFlashServed), "");
    // A bound of 20 s, far below the 60 s stall timeout, shows that the close request ended the
    // download.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(pumpsAfterRequest, 6); // the report that cancels still lets the window run
    EXPECT_TRUE(Files().empty());
}

// What each misbehaviour of the server leaves: a failed download without any file, or a file
// that the image checks then refuse (or accept, when the server only took a detour).
TEST_P(DownloadTest, MisbehavingServerEndsInACleanFailure) {
    enum Outcome { Fails, Refused, Accepted };
    // Fails means no path and no file; Refused means a file the size or MD5 trailer check rejects;
    // Accepted means a file both checks pass.
    const std::pair<std::string, Outcome> cases[] = {
        {"status code=404", Fails},
        {"status code=500", Fails},
        {"not-http", Fails},
        {"silent", Fails},
        {"stall after=1000", Fails},
        {"truncate after=1000", Fails},
        {"reset after=1000", Fails},
        {"wrong-size delta=10", Fails}, // more than the offer announced
        {"wrong-size delta=-10", Refused},
        {"bad-digest", Refused},
        {"gzip", Fails}, // stored as sent, and random bytes grow past the announced size
        {"no-length", Accepted},
        {"long-head size=1100", Accepted},
        {"redirect hops=3 relative=2", Accepted},
        {"hold", Accepted},
        {"trickle bytes=600 interval=0.01", Accepted},
    };
    for (const auto& [fault, outcome] : cases) {
        SCOPED_TRACE(fault);
        // count=1 confines each fault to this one image request, and clearing CloseRequested makes
        // every case start alike.
        ASSERT_TRUE(Server().Fault(fault + " target=images count=1"));
        state.CloseRequested = false;
        const std::string path = DownloadFirmwareFile(state, kFlash, kFlashServed);
        if (outcome == Fails) {
            EXPECT_EQ(path, "");
            EXPECT_TRUE(Files().empty());
            continue;
        }
        ASSERT_EQ(path, dir_ + "/b.fls");
        // Both checks return 0 when they pass, so checksPass holds only when size and trailer both
        // match.
        const bool checksPass =
            CheckFileSize(path, kFlashServed) == 0 && CheckMd5Trailer(path) == 0;
        EXPECT_EQ(checksPass, outcome == Accepted);
        EXPECT_EQ(Files(), std::vector<std::string>{"b.fls"});
        // The file is removed so the next case starts with an empty folder.
        fs::remove(path);
    }
}

TEST_P(DownloadTest, NeverWritesMoreThanTheOfferAnnounced) {
    // Announcing 100 bytes for a 3048-byte file must fail and leave no file, whether or not the
    // server sends a length.
    for (const std::string extra : {"", "no-length target=images count=1"}) {
        if (!extra.empty()) {
            ASSERT_TRUE(Server().Fault(extra));
        }
        EXPECT_EQ(DownloadFirmwareFile(state, kFlash, 100), "") << extra;
        EXPECT_TRUE(Files().empty());
    }
    // A negative announced size fails as well.
    EXPECT_EQ(DownloadFirmwareFile(state, kFlash, -1), "");
}

TEST_P(DownloadTest, UnusableServerPathsFailWithoutAsking) {
    // A relative path, a trailing slash, a trailing "..", a control byte, a backslash and a
    // 256-character name are each refused before any request is sent.
    for (const std::string& serverPath :
         {std::string("a.rom"), std::string("quillon/images/a.rom"),
          std::string("/quillon/images/"), std::string("/quillon/images/.."),
          std::string("/x/a\x01.rom"), std::string("/x\\a.rom"), "/x/" + std::string(256, 'n')}) {
        EXPECT_EQ(DownloadFirmwareFile(state, serverPath, kRomServed), "") << serverPath;
    }
    EXPECT_TRUE(NewRequests().empty());
    EXPECT_TRUE(Files().empty());
}

TEST_P(DownloadTest, LongestPlainNameIsDownloaded) {
    const std::string name(255, 'n');
    ASSERT_TRUE(Server().AddImage(name, ImageBytes(10, 3)));
    // A 255-character name is still accepted; 10 image bytes plus the 48-byte trailer make the 58
    // announced.
    EXPECT_EQ(DownloadFirmwareFile(state, "/quillon/images/" + name, 58), dir_ + "/" + name);
    EXPECT_EQ(Files(), std::vector<std::string>{name});
}

TEST_P(DownloadTest, ReplacesAPlantedLinkInsteadOfFollowingIt) {
    const std::string victim = dir_ + "/victim";
    std::ofstream(victim) << "keep";
    // A symbolic link with the download's name points at another file.
    ASSERT_EQ(symlink(victim.c_str(), (dir_ + "/a.rom").c_str()), 0);
    const std::string path = DownloadFirmwareFile(state, kRom, kRomServed);
    ASSERT_EQ(path, dir_ + "/a.rom");
    struct stat info {};
    // lstat does not follow links, so S_ISREG shows that the link was replaced by a regular file,
    // while the victim still reads "keep".
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(ReadFileBytes(path), Served(1000, 1));
    const auto kept = ReadFileBytes(victim);
    EXPECT_EQ(std::string(kept->begin(), kept->end()), "keep");
}

// Each test runs once for every transport in kBothTransports and is named by TransportName; the
// instantiation prefix is empty.
INSTANTIATE_TEST_SUITE_P(, DownloadTest, quillon::test::kBothTransports,
                         quillon::test::TransportName);

} // namespace
