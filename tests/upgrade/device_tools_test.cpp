// Query Version, Query ID, Set ID with its ID rules and counter, and the hidden test burn.
#include "upgrade/device_tools.h"

#include "tests/device/scantool_fixture.h"
#include "tests/upgrade/upgrade_window_double.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <optional>

namespace {

TEST(DeviceIdRules, TrimValidateAndCount) {
    EXPECT_EQ(TrimBlanks(u" \t12345678901 \r\n"), u"12345678901");
    // The explicit length keeps the \x01 and \x1f characters; both ends are stripped like blanks,
    // while the inner blank stays.
    EXPECT_EQ(TrimBlanks(std::u16string(u"\x01 a b\x1f", 6)), u"a b");
    EXPECT_EQ(TrimBlanks(u"   "), u"");

    struct Valid {
        std::u16string id;
        bool valid;
    };
    // The cases accept exactly twelve characters of digits with either one dot between digits or
    // one leading + or - sign; eleven or thirteen characters, letters, two dots, a dot at either
    // end, both signs, an inner blank and full-width digits are refused.
    for (const Valid& v :
         {Valid{u"123456789012", true}, Valid{u"12345.678901", true}, Valid{u"-12345678901", true},
          Valid{u"+12345678901", true}, Valid{u"12345678901", false},
          Valid{u"1234567890123", false}, Valid{u"12345678901a", false},
          Valid{u"1234.567.890", false}, Valid{u"", false}, Valid{u"12345678901.", false},
          Valid{u".12345678901", false}, Valid{u"+-1234567890", false},
          Valid{u"123456 78901", false}, Valid{u"１２３４５６７８９０１２", false}})
        EXPECT_EQ(IsValidDeviceId(v.id), v.valid) << std::string(v.id.begin(), v.id.end());

    struct Next {
        std::u16string id;
        std::u16string next;
    };
    // Counting up carries through the digits, e.g. 000000000199 to 000000000200; at the top,
    // 999999999999 and -99999999999 both wrap to twelve zeros, and 12345.999999 counts on as if
    // undotted, giving plain digits 123460000000.
    for (const Next& n :
         {Next{u"123456789012", u"123456789013"}, Next{u"000000000199", u"000000000200"},
          Next{u"999999999999", u"000000000000"}, Next{u"-99999999999", u"000000000000"},
          Next{u"12345.999999", u"123460000000"}})
        EXPECT_EQ(NextDeviceId(n.id), n.next) << std::string(n.id.begin(), n.id.end());
}

// Answers each input box from a script: a text means OK with it, nothing means Cancel.
struct ScriptedInput final : IInputBox {
    // Records the caption, the offered text and the length limit of every call, then takes the
    // next scripted answer; each call needs one queued answer, and the text changes only on OK.
    bool InputString(const std::u16string& caption, std::u16string& text, int maxLength) override {
        captions.push_back(caption);
        proposals.push_back(text);
        maxLengths.push_back(maxLength);
        const std::optional<std::u16string> answer = answers.front();
        answers.pop_front();
        if (!answer)
            return false;
        text = *answer;
        return true;
    }
    std::deque<std::optional<std::u16string>> answers;
    std::vector<std::u16string> captions;
    std::vector<std::u16string> proposals;
    std::vector<int> maxLengths;
};

class DeviceToolsTest : public ScanToolTest {
protected:
    void Start(const std::vector<std::string>& args = {}) {
        StartScanTool(args);
        // From here on, every message the tools show is recorded in messages.
        state.MessageBox = &messages;
    }
    RecordingMessages messages;
    RecordingUpgradeWindow window{state};
    ScriptedInput input;
    DeviceTools tools{state, window, input};
};

TEST_F(DeviceToolsTest, QueryVersionAndIdShowWhatTheScanToolSays) {
    Start();
    ASSERT_TRUE(sim.Ok("set type=KV200 subtype=PRO rom_version=2.3.4 flash_version=1.10"));
    EXPECT_TRUE(tools.QueryVersion());
    EXPECT_EQ(messages.captions, std::vector<std::u16string>{u"info"});
    EXPECT_EQ(messages.shown.back(), u"KV200-PRO  ROM_ver:2.3.4 FLASH_ver:1.10");
    EXPECT_TRUE(tools.QueryId());
    EXPECT_EQ(messages.shown.back(), u"ID: SIM000000001");

    // The fault hits three requests of the version command, so this query fails and shows its
    // failure text.
    ASSERT_TRUE(sim.Ok("fault wrong_group cmd=0x0103 count=3"));
    EXPECT_FALSE(tools.QueryVersion());
    EXPECT_EQ(messages.shown.back(), u"Fail to request device version!");
    ASSERT_TRUE(sim.Ok("fault wrong_group cmd=0x0102 count=3"));
    EXPECT_FALSE(tools.QueryId());
    EXPECT_EQ(messages.shown.back(), u"Fail to request device ID!");
    // Each query is busy (no burn, no page switch) until its answer has been shown.
    const std::vector<std::string> busyEach = {"busy 20", "busy 0"};
    std::vector<std::string> expected;
    // Four queries, two answered and two failed, each leave the same pair of busy calls.
    for (int i = 0; i < 4; ++i)
        expected.insert(expected.end(), busyEach.begin(), busyEach.end());
    EXPECT_EQ(window.calls, expected);
    // After the queries the serial port is no longer held by the tools.
    EXPECT_FALSE(uart.Claimed());
}

TEST_F(DeviceToolsTest, QueryVersionWithoutAProgressLabelShowsNoProgressText) {
    Start();
    // With no status label the query still succeeds, and no caption reaches label.
    state.CurrentStatusLabel = nullptr;
    EXPECT_TRUE(tools.QueryVersion());
    EXPECT_TRUE(label.captions.empty());
}

TEST_F(DeviceToolsTest, SetIdChecksTrimsAndCountsUp) {
    Start();
    struct Step {
        std::optional<std::u16string> answer;
        std::u16string proposal;               // what the box offered
        std::optional<std::u16string> message; // what followed, if anything
        std::optional<std::string> deviceId;   // the ScanTool's ID afterwards, if changed
    };
    // Each step is one SetId call: after a refusal the box proposes the text last entered,
    // trimmed, and after a success it proposes the ID one above.
    const Step steps[] = {
        {std::nullopt, u"", std::nullopt, std::nullopt}, // Cancel: nothing at all
        {u"12345678901", u"", u"Invalid ID!", std::nullopt},
        // Proposed again as entered; a trailing blank is trimmed away, so it is still 11.
        {u"12345678901 ", u"12345678901", u"Invalid ID!", std::nullopt},
        {u"12345678901a", u"12345678901", u"Invalid ID!", std::nullopt},
        {u" 123456789012", u"12345678901a", u"Device ID is successfully set!", "123456789012"},
        // After a success the next ID is proposed.
        {u"123456789013", u"123456789013", u"Device ID is successfully set!", "123456789013"},
        {u"-12345678901", u"123456789014", u"Device ID is successfully set!", "-12345678901"},
    };
    for (const Step& step : steps)
        input.answers.push_back(step.answer);
    for (const Step& step : steps) {
        // The trace marks the step with stars: before step k the box has been opened k times.
        SCOPED_TRACE(std::string(input.proposals.size(), '*'));
        const std::size_t shown = messages.shown.size();
        tools.SetId();
        EXPECT_EQ(input.proposals.back(), step.proposal);
        if (step.message) {
            ASSERT_EQ(messages.shown.size(), shown + 1);
            EXPECT_EQ(messages.shown.back(), *step.message);
        } else {
            EXPECT_EQ(messages.shown.size(), shown);
        }
        if (step.deviceId) {
            const std::string status = sim.Command("status");
            // "device_id=" is ten characters long, so the rest of the status line after it is
            // taken as the ID.
            EXPECT_EQ(status.substr(status.find("device_id=") + 10), *step.deviceId);
        }
    }
    EXPECT_EQ(input.captions.front(), u"ID");
    EXPECT_EQ(input.maxLengths.front(), 12);
    // Three requests of the set command went out, one for each step that ended in success.
    EXPECT_EQ(sim.RequestCount(0x0202), 3); // only valid IDs went out
    // LastId holds the next proposal: one above the last ID set, keeping its minus sign.
    EXPECT_EQ(tools.LastId(), u"-12345678902");
    // Busy only while a valid ID is written: not during the box, not for a refused ID.
    EXPECT_EQ(std::count(window.calls.begin(), window.calls.end(), "busy 20"), 3);
}

TEST_F(DeviceToolsTest, AFailedSetKeepsTheProposal) {
    Start();
    ASSERT_TRUE(sim.Ok("fault status cmd=0x0202 count=3"));
    // The same ID is answered twice: the failed set keeps it as the proposal, and only the success
    // counts on to 000000000200.
    input.answers = {u"000000000199", u"000000000199"};
    EXPECT_FALSE(tools.SetId());
    EXPECT_EQ(messages.shown.back(), u"Fail to set device ID!");
    EXPECT_EQ(tools.LastId(), u"000000000199");
    EXPECT_TRUE(tools.SetId());
    EXPECT_EQ(tools.LastId(), u"000000000200");
}

TEST_F(DeviceToolsTest, TestBurnOpensCom4AndBurnsTheTestFile) {
    // The test hook's port is COM4: the ScanTool on ttyACM3.
    quillon::test::SimOptions options;
    // Index 3 selects the ScanTool that the comment above names; since Start is not called here,
    // the fixture's uart, pump, texts and message box are wired to state by hand.
    options.index = 3;
    quillon::test::SimHarness com4(options);
    ASSERT_TRUE(com4.Start()) << com4.Error();
    quillon::test::ScopedSimEnvironment env4(com4);
    uart.SetBaudRate(12);
    state.Uart = &uart;
    state.Pump = &pump;
    state.Texts = EnglishStringTable();
    state.MessageBox = &messages;
    state.CurrentTab = 1;

    // 1636 bytes make three full blocks of 512 and one of 100, hence the four 0x0403 requests
    // checked below.
    std::vector<std::uint8_t> data(512 * 3 + 100);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i % 199);
    const std::string path = com4.ScratchDir() + "/test.fls";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    EXPECT_TRUE(tools.TestBurn(path));
    // TestBurn switches the current port to 4 by itself.
    EXPECT_EQ(state.CurrentComPort, 4);
    // The status line names the test port, then says how the burn ended.
    EXPECT_EQ(window.statusTexts,
              (std::vector<std::u16string>{u"Device connected to COM4", u"OK"}));
    EXPECT_EQ(window.calls, (std::vector<std::string>{"print timer on", "progress 2"}));
    EXPECT_TRUE(uart.Active());
    EXPECT_EQ(messages.shown, std::vector<std::u16string>{u"OK"});
    const auto blocks = com4.Received(0x0403);
    ASSERT_EQ(blocks.size(), 4u);
    // The first block carries its 512 data bytes plus 3 further bytes.
    EXPECT_EQ(blocks[0].payload.size(), 3u + 512u);

    // Without the file nothing is said.
    messages.shown.clear();
    // A missing file fails before any message is shown.
    EXPECT_FALSE(tools.TestBurn(com4.ScratchDir() + "/missing.fls"));
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
