// quillon-cli upgrade and burn: the internet upgrade and the local upgrade of one file, the
// window's workflows with their steps, checks and messages; the upgrade asks before it burns.
#include "cli/commands.h"

#include "core/text_fill.h"
#include "device/device_commands.h"
#include "platform/text_codec.h"
#include "upgrade/device_tools.h"
#include "upgrade/internet_upgrade.h"
#include "upgrade/local_upgrade.h"

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

namespace {

// Maps each outcome to the word the JSON document's "outcome" field carries; Finished breaks out
// to the return after the switch, so any value the cases do not name also reads "finished".
const char* OutcomeName(UpgradeOutcome outcome) {
    switch (outcome) {
    case UpgradeOutcome::Refused:
        return "refused";
    case UpgradeOutcome::Failed:
        return "failed";
    case UpgradeOutcome::NothingNewer:
        return "nothing-newer";
    case UpgradeOutcome::Declined:
        return "declined";
    case UpgradeOutcome::Finished:
        break;
    }
    return "finished";
}

// Any kind other than the ROM and flash constants is named "logo", the same fallback RunBurn uses
// when it turns a word into a row.
const char* KindName(std::uint8_t kind) {
    return kind == kFirmwareRom ? "rom" : kind == kFirmwareFlash ? "flash" : "logo";
}

// One line typed on standard input; nothing when a termination signal or the end of input
// came first.
std::optional<std::string> ReadAnswer(CliSession& session) {
    // Collects the bytes of one line; the newline itself is never added.
    std::string line;
    for (;;) {
        // Waits on standard input and, when the session has a signal descriptor, on that too, so a
        // termination signal during the question ends the wait instead of leaving the process
        // blocked in read.
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {session.SignalFd(), POLLIN, 0}};
        ::poll(fds, session.SignalFd() >= 0 ? 2 : 1, -1);
        // Checked before the input, so a signal that arrives together with typed input still ends
        // the question with no answer.
        if (session.WaitForSignal(0))
            return std::nullopt;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
            continue;
        char c = 0;
        // One byte at a time, so nothing after the newline is taken from standard input.
        const ssize_t n = ::read(STDIN_FILENO, &c, 1);
        // At end of input or on a read error, a partial line without its newline still counts as
        // the answer; an empty one means no answer.
        if (n <= 0)
            return line.empty() ? std::nullopt : std::optional(line);
        if (c == '\n')
            return line;
        line += c;
    }
}

bool IsYes(const std::string& answer, const std::u16string& yesAnswers) {
    // Trimmed and uppercased, so " yes " and "y" both match their uppercase entries.
    const std::u16string typed = platform::UpperCase(TrimBlanks(FromUtf8(answer)));
    if (typed.empty())
        return false;
    // The language's words, and the English ones whatever the language.
    const std::u16string all = platform::UpperCase(yesAnswers) + u",Y,YES";
    std::size_t start = 0;
    // The last entry has no comma after it: find gives npos, min clamps it to the size, and start
    // then becomes size + 1, which ends the loop. Example: "JA,Y,YES" (size 8) is split into JA, Y
    // and YES.
    while (start <= all.size()) {
        const std::size_t end = std::min(all.find(u',', start), all.size());
        if (TrimBlanks(all.substr(start, end - start)) == typed)
            return true;
        start = end + 1;
    }
    return false;
}

// "ROM 2.4.0, FLASH 2.3.4": what is about to be burned.
std::u16string BurnList(const UpgradeCheck& check) {
    std::u16string list;
    // ROM comes first, and the comma is added only when something is already listed, so a
    // flash-only burn reads "FLASH 2.3.4".
    if (check.RomNewer)
        list += u"ROM " + FromUtf8(check.Offer.RomVersion);
    if (check.FlashNewer)
        list += (list.empty() ? u"" : u", ") + (u"FLASH " + FromUtf8(check.Offer.FlashVersion));
    return list;
}

} // namespace

int RunUpgrade(CliSession& session, bool yes) {
    // Without --yes the question needs a terminal on standard input; piped input gets the usage
    // status before the port is touched.
    if (!yes && !session.Out().StdinIsTerminal()) {
        session.Out().Error(session.Texts().CliNeedYes);
        if (session.Options().Json)
            EmitDocument(session, nlohmann::json::object(), false);
        return kExitUsage;
    }
    if (!session.OpenScanTool())
        return NoScanTool(session);
    session.ShowProgress();
    if (!yes) {
        // Installed only without --yes; with it there is no hook, and ConfirmBurn agrees by
        // itself.
        session.SetBurnConfirmation([&session](const UpgradeCheck& check) {
            session.Out().Prompt(FillArguments(session.Texts().CliConfirmBurn, {BurnList(check)}));
            const std::optional<std::string> answer = ReadAnswer(session);
            // No answer, whether from a signal or from the end of input, counts as no.
            return answer && IsYes(*answer, session.Texts().CliYesAnswers);
        });
    }
    UpgradeReport report;
    InternetUpgrade(session.State(), session.Window(), &report);
    // An interrupted run leaves no image behind in the temporary folder.
    if (session.Signal() != 0) {
        // Only on a signal are the report's downloaded files removed; a normal end leaves them as
        // they are.
        for (const std::string& file : report.Downloads)
            std::remove(file.c_str());
    } else if (report.Outcome == UpgradeOutcome::Declined) {
        session.Out().Error(session.Texts().CliNotBurned);
    }
    // NothingNewer counts as success; Declined, Refused and Failed all give kExitFailed.
    const bool ok = report.Outcome == UpgradeOutcome::Finished ||
                    report.Outcome == UpgradeOutcome::NothingNewer;
    if (session.Options().Json) {
        nlohmann::json burned = nlohmann::json::array();
        for (const std::uint8_t kind : report.Burned)
            burned.push_back(KindName(kind));
        nlohmann::json document = {
            {"port", session.PortPath()},
            {"outcome", session.Signal() != 0 ? "stopped" : OutcomeName(report.Outcome)},
            {"burned", std::move(burned)}};
        // The check's fields are merged in only when the report's check has a type.
        if (!report.Check.Type.empty())
            document.update(UpgradeCheckJson(report.Check));
        EmitDocument(session, std::move(document), ok && session.Signal() == 0);
    }
    // Finish turns a signal into 128 plus its number, whatever ok says.
    return session.Finish(ok ? kExitOk : kExitFailed);
}

int RunBurn(CliSession& session, const std::string& kind, const std::string& file) {
    // Any word other than "rom" or "flash" selects the logo row.
    const int row = kind == "rom" ? kFirmwareRom : kind == "flash" ? kFirmwareFlash : kFirmwareLogo;
    if (!session.OpenScanTool())
        return NoScanTool(session);
    session.ShowProgress();
    const bool ok = LocalBurn(session.State(), session.Window(), row, file);
    if (session.Options().Json) {
        EmitDocument(session,
                     {{"port", session.PortPath()},
                      {"kind", kind},
                      {"file", file},
                      {"outcome", session.Signal() != 0 ? "stopped"
                                  : ok                  ? "finished"
                                                        : "failed"}},
                     ok);
    }
    return session.Finish(ok ? kExitOk : kExitFailed);
}
