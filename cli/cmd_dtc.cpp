// quillon-cli dtc: the DTC Lookup page's answers from the shipped database.
#include "cli/commands.h"

#include "content/dtc_answer.h"
#include "content/dtc_database.h"
#include "content/dtc_search.h"
#include "core/text_fill.h"
#include "platform/paths.h"
#include "platform/text_codec.h"

#include <algorithm>

namespace {

// Gives the stable word for the JSON "kind" of an answer; any Kind not named above becomes
// "words".
const char* KindName(DtcAnswer::Kind kind) {
    switch (kind) {
    case DtcAnswer::Kind::Nothing:
        return "nothing";
    case DtcAnswer::Kind::Code:
        return "code";
    case DtcAnswer::Kind::NotACode:
        return "not-a-code";
    case DtcAnswer::Kind::Words:
        break;
    }
    return "words";
}

// What was typed, as lookups: several codes (or words meant as codes) one by one, anything else
// as one text, as it would be typed into the search box.
std::vector<std::u16string> Queries(const std::vector<std::string>& words) {
    std::vector<std::u16string> queries;
    for (const std::string& word : words)
        queries.push_back(FromUtf8(word));
    // Every word must parse as a code or look like one. "P0420 P0171" then gives two lookups,
    // while "P0420 oxygen" or "oxygen sensor" gives one lookup of the words joined by spaces.
    const bool allCodes = std::all_of(queries.begin(), queries.end(), [](const std::u16string& q) {
        return ParseDtcCode(q) || LooksLikeDtcCode(q);
    });
    if (allCodes)
        return queries;
    std::u16string joined;
    for (const std::u16string& q : queries)
        joined += (joined.empty() ? u"" : u" ") + q;
    return {joined};
}

} // namespace

int RunDtc(CliSession& session, const std::vector<std::string>& words) {
    const std::string dataDir = platform::ShippedDataDir();
    const DtcDatabase database = LoadDtcDatabase(dataDir);
    // An empty Path means the database could not be loaded. The message names the path where it
    // was expected.
    if (database.Path.empty()) {
        session.Out().Error(FillArguments(session.Texts().CliNoDtcDatabase,
                                          {FromUtf8(dataDir + kDtcDatabaseRelativePath)}));
        if (session.Options().Json)
            EmitDocument(session, {{"results", nlohmann::json::array()}}, false);
        return kExitFailed;
    }
    const std::vector<DtcEntry>& entries = database.Entries;
    std::vector<std::u16string> captions;
    captions.reserve(entries.size());
    // Each caption is uppercased once and reused for every query. Index i of captions matches
    // entries[i], which SearchDtcList relies on.
    for (const DtcEntry& entry : entries)
        captions.push_back(platform::UpperCase(DtcCaption(entry)));

    bool allFound = true;
    nlohmann::json results = nlohmann::json::array();
    for (const std::u16string& query : Queries(words)) {
        // The search gets the query as typed and an uppercased, trimmed copy for comparing against
        // the captions.
        const DtcSearch found =
            SearchDtcList(entries, captions, query, TrimSearchText(platform::UpperCase(query)));
        nlohmann::json matches = nlohmann::json::array();
        for (const int row : found.Matches) {
            const DtcEntry& entry = entries[static_cast<std::size_t>(row)];
            session.Out().Result(entry.Code + u"  " + entry.Description);
            matches.push_back(
                {{"code", Utf8(entry.Code)}, {"description", Utf8(entry.Description)}});
        }
        // The line beside the list; which description of several is selected means nothing
        // here, where all of them are listed.
        std::u16string answer;
        // For word searches that found rows, the answer line is skipped. Every other case asks
        // DtcAnswerLine, which may also give an empty line.
        if (found.Answer.Type != DtcAnswer::Kind::Words || found.Matches.empty())
            answer = DtcAnswerLine(found.Answer, session.Dtc());
        if (!answer.empty()) {
            // An answer with no matches explains a failure, so it goes to standard error; beside
            // matches it is a result.
            if (found.Matches.empty())
                session.Out().Error(answer);
            else
                session.Out().Result(answer);
        }
        // One query without matches makes the whole run fail with kExitFailed, though every query
        // is still listed.
        allFound = allFound && !found.Matches.empty();
        results.push_back({{"query", Utf8(query)},
                           {"kind", KindName(found.Answer.Type)},
                           {"answer", Utf8(answer)},
                           {"matches", std::move(matches)}});
    }
    if (session.Options().Json)
        EmitDocument(session, {{"database", database.Path}, {"results", std::move(results)}},
                     allFound);
    return allFound ? kExitOk : kExitFailed;
}
