// One reader on the ScanTool's port: while Check Update, a local burn or a query talks to the
// ScanTool, the window keeps running its other work — device-change notifications (another
// ScanTool plugged in and out on a lower port), the port-access retry, the upload recorder's
// ticks, clicks on the other controls.  None of it may reach the port: each operation finishes as
// it would alone, and the recorder offers its channel again afterwards.
#include "app/form_main.h"
#include "app/local_upgrade_page.h"
#include "tests/app/form_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/sim_harness.h"
#include "tests/support/update_server_harness.h"
#include "upgrade/internet_indicator.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace formtest;
using quillon::test::ScopedEnv;
using quillon::test::SimFrame;
using quillon::test::SimHarness;
using quillon::test::SimOptions;
using quillon::test::UpdateServerHarness;

constexpr std::uint16_t kDeviceInfo = 0x0103;
constexpr std::uint16_t kFirmwareBlock = 0x0403;
constexpr std::uint16_t kUploadStart = 0x0104;

std::vector<std::uint8_t> Pattern(std::size_t size, int seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 13 + static_cast<std::size_t>(seed) * 7) % 253);
    return bytes;
}

SimOptions OnCom2() {
    SimOptions options;
    options.index = 1;
    return options;
}

class PortOwnershipTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The ScanTool that is worked on is COM2; the intruder comes and goes as COM1, which the
        // connection monitor would prefer.
        ASSERT_TRUE(scanTool_.Start()) << scanTool_.Error();
        ASSERT_TRUE(intruder_.Start({"--unplugged"})) << intruder_.Error();
        env_ = std::make_unique<quillon::test::ScopedSimEnvironment>(scanTool_);
        tmpdir_ = std::make_unique<ScopedEnv>("TMPDIR", scratch_.Path().string());
    }

    void OpenWindow() {
        form_ = std::make_unique<TFormMain>(TestFormOptions(scratch_, &messages_));
        form_->show();
        ASSERT_EQ(form_->State().CurrentComPort, 2);
        // The recorder's second-long tick would let a run slip between two ticks.
        form_->UartReadDebugTimer->setInterval(20);
    }

    // Runs `click` while, every few milliseconds, a device change is handled, the port-access
    // retry runs, the intruder is plugged or pulled, and `alsoTry` runs.
    void ClickUnderDisturbance(const std::function<void()>& click,
                               const std::function<void()>& alsoTry = {}) {
        QTimer disturb;
        disturb.setInterval(15);
        bool plugged = false;
        QObject::connect(&disturb, &QTimer::timeout, [&] {
            plugged = plugged ? !intruder_.Unplug() : intruder_.Plug();
            form_->DeviceChanged();
            form_->CheckConnection();
            if (alsoTry)
                alsoTry();
            ++disturbances_;
        });
        disturb.start();
        click();
        disturb.stop();
        if (plugged) {
            ASSERT_TRUE(intruder_.Unplug());
        }
        form_->DeviceChanged();
    }

    // Requests of `code` that reached the ScanTool between the operation's first device
    // information request and its last firmware block (or its last frame of any kind).
    int DuringTheRun(std::uint16_t code) {
        const std::vector<SimFrame> log = scanTool_.Log();
        double first = -1, last = -1;
        for (const SimFrame& f : log) {
            if (f.dir != SimFrame::Dir::Received || !f.error.empty())
                continue;
            if (f.code == kDeviceInfo && first < 0)
                first = f.time;
            if (first >= 0 && f.code != kUploadStart)
                last = f.time;
        }
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const SimFrame& f) {
            return f.dir == SimFrame::Dir::Received && f.code == code && f.time >= first &&
                   f.time <= last;
        }));
    }

    // The recorder offers its channel again once the page is idle.
    void ExpectTheRecorderOffersAgain() {
        const int before = scanTool_.RequestCount(kUploadStart);
        for (int i = 0; i < 60 && scanTool_.RequestCount(kUploadStart) == before; ++i)
            QTest::qWait(10);
        EXPECT_GT(scanTool_.RequestCount(kUploadStart), before);
    }

    std::string MakeFile(const std::string& name, const std::vector<std::uint8_t>& data) {
        const std::string path = (scratch_.Path() / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        return path;
    }

    ScratchDir scratch_;
    SimHarness scanTool_{OnCom2()};
    SimHarness intruder_{scanTool_.SecondDevice(0)};
    std::unique_ptr<quillon::test::ScopedSimEnvironment> env_;
    std::unique_ptr<ScopedEnv> tmpdir_;
    RecordingMessageBox messages_;
    std::unique_ptr<TFormMain> form_;
    int disturbances_ = 0;
};

TEST_F(PortOwnershipTest, CheckUpdateFinishesWhileDevicesComeAndGo) {
    UpdateServerHarness server;
    const auto rom = Pattern(512 * 40, 1);
    const auto flash = Pattern(512 * 20 + 77, 2);
    ASSERT_TRUE(server.AddImage("a.rom", rom));
    ASSERT_TRUE(server.AddImage("b.fls", flash));
    ASSERT_TRUE(server.Start()) << server.Error();
    ASSERT_TRUE(server.Offer("default", "1.0.2", "a.rom", "2.0.1", "b.fls"));
    quillon::test::ScopedUpdateHost host(server);
    ScopedEnv online("QUILLON_ONLINE", std::string("1"));
    OpenWindow();
    form_->Indicator().TimerCheckInternetTimer();
    ASSERT_TRUE(scanTool_.Ok("set delay_ms=5"));

    ClickUnderDisturbance(
        [&] { QTest::mouseClick(form_->Control("Button_InternetUpdate"), Qt::LeftButton); });

    EXPECT_GT(disturbances_, 5);
    EXPECT_EQ(messages_.shown, std::vector<std::u16string>{u"Upgrade finished!"});
    EXPECT_EQ(scanTool_.Image(1), rom);
    EXPECT_EQ(scanTool_.Image(2), flash);
    // Every block went once: none was resent because another reader took its acknowledgement.
    EXPECT_EQ(scanTool_.RequestCount(kFirmwareBlock), 40 + 21);
    EXPECT_EQ(DuringTheRun(kUploadStart), 0);
    EXPECT_TRUE(intruder_.Received(kDeviceInfo).empty());
    EXPECT_TRUE(intruder_.Received(kFirmwareBlock).empty());
    EXPECT_EQ(form_->State().CurrentComPort, 2);
    EXPECT_TRUE(form_->UartReadDebugTimer->isActive());
    ExpectTheRecorderOffersAgain();
}

TEST_F(PortOwnershipTest, ALocalBurnFinishesWhileDevicesComeAndGo) {
    OpenWindow();
    form_->SwitchTabImgBtn(TFormMain::kPageLocalUpgrade);
    const auto image = Pattern(512 * 50 + 3, 3);
    form_->Control<QLineEdit>("Edit_UpgradePath1")
        ->setText(QString::fromStdString(MakeFile("a.rom", image)));
    ASSERT_TRUE(scanTool_.Ok("set delay_ms=5"));

    std::set<int> tabs;
    ClickUnderDisturbance([&] { form_->LocalUpgrade().Button_LocalUpgradeClick(1); },
                          [&] {
                              // A query and a page switch are refused while the row burns.
                              form_->LocalUpgrade().Button_QueryVersionClick();
                              form_->SwitchTabImgBtn(0);
                              tabs.insert(form_->State().CurrentTab);
                          });

    EXPECT_GT(disturbances_, 5);
    EXPECT_EQ(messages_.shown, std::vector<std::u16string>{u"Upgrade finished!"});
    EXPECT_EQ(tabs, std::set<int>{TFormMain::kPageLocalUpgrade});
    EXPECT_EQ(scanTool_.Image(1), image);
    EXPECT_EQ(scanTool_.RequestCount(kFirmwareBlock), 51);
    EXPECT_EQ(scanTool_.RequestCount(kDeviceInfo), 1);
    EXPECT_TRUE(intruder_.Received(kFirmwareBlock).empty());
    EXPECT_EQ(form_->State().BusyMode, 0u);
    EXPECT_TRUE(form_->Control("Button_LocalUpgrade1")->isEnabled());
}

TEST_F(PortOwnershipTest, AQueryHoldsTheRowsAndTheTabsUntilItsAnswer) {
    OpenWindow();
    form_->SwitchTabImgBtn(TFormMain::kPageLocalUpgrade);
    form_->Control<QLineEdit>("Edit_UpgradePath1")
        ->setText(QString::fromStdString(MakeFile("a.rom", Pattern(512 * 4, 4))));
    ASSERT_TRUE(scanTool_.Ok("set delay_ms=400"));
    ASSERT_TRUE(scanTool_.Ok("set type=KV300 subtype=LAB rom_version=3.1 flash_version=3.2"));

    std::set<bool> updateEnabled;
    std::set<int> tabs;
    ClickUnderDisturbance([&] { form_->LocalUpgrade().Button_QueryVersionClick(); },
                          [&] {
                              auto* update = form_->Control<QPushButton>("Button_LocalUpgrade1");
                              updateEnabled.insert(update->isEnabled());
                              form_->LocalUpgrade().Button_LocalUpgradeClick(1);
                              form_->SwitchTabImgBtn(1);
                              tabs.insert(form_->State().CurrentTab);
                          });

    EXPECT_GT(disturbances_, 2);
    EXPECT_EQ(messages_.captions, std::vector<std::u16string>{u"info"});
    EXPECT_EQ(messages_.shown,
              std::vector<std::u16string>{u"KV300-LAB  ROM_ver:3.1 FLASH_ver:3.2"});
    EXPECT_EQ(updateEnabled, std::set<bool>{false});
    EXPECT_EQ(tabs, std::set<int>{TFormMain::kPageLocalUpgrade});
    ASSERT_TRUE(scanTool_.Ok("sync"));
    EXPECT_EQ(scanTool_.RequestCount(kDeviceInfo), 1);
    EXPECT_EQ(scanTool_.RequestCount(kFirmwareBlock), 0);
    EXPECT_TRUE(form_->Control("Button_LocalUpgrade1")->isEnabled());
}

} // namespace
