// Name lookups of the HTTP client against a real DNS server on a network of the test's own: the
// answers it gives, a server that never answers, a slow one, and a close request meanwhile.
#include "core/main_state.h"
#include "tests/support/scoped_env.h"
#include "tests/support/window_doubles.h"
#include "tests/upgrade/private_network.h"
#include "tests/upgrade/upgrade_test_util.h"
#include "upgrade/http_client.h"
#include "upgrade/update_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using namespace quillon::test;
using Clock = std::chrono::steady_clock;

bool privateNetwork = false;
std::string noPrivateNetwork = "not tried";

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class NameLookupTest : public UpdateServerSuite {
protected:
    void SetUp() override {
        if (!privateNetwork)
            GTEST_SKIP() << "no network of the test's own: " << noPrivateNetwork;
        UpdateServerSuite::SetUp();
        ASSERT_TRUE(names.Running()) << names.Error();
    }

    bool Asked(const std::string& name) const {
        const auto questions = names.Questions();
        return std::find(questions.begin(), questions.end(), name) != questions.end();
    }
    std::string CheckUrl(const std::string& host) const {
        return "http://" + host + ":" + std::to_string(Server().Port()) + kCheckUpgradePath;
    }

    FakeNameServer names{{
        {"both.test", {{"127.0.0.1", "::1"}}},
        {"four.test", {{"127.0.0.2"}}},
        {"six.test", {{"::1"}}},
        {"update.test", {{"127.0.0.1"}}},
        {"slow.test", {{"127.0.0.1"}, 1000}},
        {"dead.test", {{}, 0, true}},
    }};
};

TEST_F(NameLookupTest, NamesComeFromTheNameServerIpv4First) {
    const struct {
        const char* name;
        const char* address; // "" when the name has none
    } cases[] = {{"both.test", "127.0.0.1"},
                 {"four.test", "127.0.0.2"},
                 {"six.test", "::1"}, // no IPv4 address: the IPv6 one
                 {"missing.test", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto address = ResolveHost(c.name, 5000);
        EXPECT_EQ(address ? address->Text() : "", c.address);
        EXPECT_TRUE(Asked(c.name));
    }

    char reply[260];
    const std::string url = CheckUrl("update.test");
    EXPECT_GT(HttpRequest(url.c_str(), "types=A&subtype=1", 0, reply, sizeof reply, 5000), 0);
    const auto requests = NewRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].raw.find("\r\nHost: update.test\r\n"), std::string::npos);
}

// A name server that never answers would hold the resolver for many seconds: the call ends
// with the budget, letting the window run all the while, or at once when the window closes.
TEST_F(NameLookupTest, ASilentNameServerEndsWithTheBudgetOrTheCloseRequest) {
    int pumps = 0;
    const auto start = Clock::now();
    char reply[64];
    const std::string url = CheckUrl("dead.test");
    EXPECT_EQ(HttpRequest(url.c_str(), nullptr, 0, reply, sizeof reply, 600,
                          [&] {
                              ++pumps;
                              return true;
                          }),
              -1);
    EXPECT_LT(SecondsSince(start), 3.0);
    EXPECT_GE(pumps, 10);
    EXPECT_TRUE(Asked("dead.test"));

    // The upgrade's question to the server, closed after three pumps.
    MainState state;
    TestPump pump;
    RecordingMessages messages;
    state.Pump = &pump;
    state.MessageBox = &messages;
    pump.onPump = [&](int count) { state.CloseRequested = count == 3; };
    ScopedEnv host("QUILLON_UPDATE_HOST", "dead.test:" + std::to_string(Server().Port()));
    UpgradeOffer offer;
    const auto closing = Clock::now();
    EXPECT_FALSE(RequestUpgradeOffer(state, "A", "1", offer));
    EXPECT_EQ(pump.count, 3);
    EXPECT_LT(SecondsSince(closing), 2.0); // the question's own budget is 5 s
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_TRUE(NewRequests().empty());
}

// The lookup's time comes off the request's budget: after a lookup of 1 s, a server that says
// nothing has only the rest of the 1.5 s.
TEST_F(NameLookupTest, ASlowLookupLeavesTheRestOfTheBudget) {
    ASSERT_TRUE(Server().Fault("silent target=check count=1"));
    char reply[64];
    const std::string url = CheckUrl("slow.test");
    const auto start = Clock::now();
    EXPECT_EQ(HttpRequest(url.c_str(), "types=A&subtype=1", 0, reply, sizeof reply, 1500), 0);
    const double seconds = SecondsSince(start);
    EXPECT_GE(seconds, 1.4);
    EXPECT_LT(seconds, 2.3); // a budget started anew after the lookup would end at 2.5 s
    EXPECT_EQ(NewRequests().size(), 1u);
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Before any thread starts; listing the tests needs no network.
    if (!GTEST_FLAG_GET(list_tests))
        privateNetwork = EnterPrivateNetwork(noPrivateNetwork);
    return RUN_ALL_TESTS();
}
