/*
 * Reads the stored language number and that language's section of lang.ini, fills the program's
 * text tables, and adjusts label captions, fonts and positions through an ILanguageView.
 * Per-language positions come from switch tables and a 12-entry array, where an unlisted number
 * leaves a label where the layout put it. Every read goes through OpenLangIni. Outside a
 * LanguageFileSession each call opens its own IniFile. Inside a session, the session's Cache keeps
 * the parsed file for one path so that several readers share a single parse. LoadLanguage opens
 * the file, and ApplyLanguage reads captions in layout order and ends with ReadMessageTexts.
 */
#include "i18n/language_loader.h"

#include "i18n/fonts.h"
#include "i18n/lang_ini_location.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

#include <array>
#include <optional>
#include <utility>

namespace {

// (top, left) for one language, or nothing where the label keeps its layout position.
using Place = std::optional<std::pair<int, int>>;

// Gives (top, left) for Label_InternetUpgrade. For example, language 3 gives top 90 and left 110.
// Languages 6 and 9 and any number outside 1..12 give nothing, so the label keeps its layout
// position.
Place InternetUpgradePlace(int n) {
    switch (n) {
    case 1:
        return std::pair{105, 120};
    case 2:
    case 4:
        return std::pair{100, 110};
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
        return std::pair{90, 110};
    default:
        return std::nullopt;
    }
}

// Of 1..12, only language 6 leaves Label_Print unmoved. Language 1 sits 5 pixels lower and 10
// pixels further right than most languages.
Place PrintPlace(int n) {
    switch (n) {
    case 1:
        return std::pair{105, 450};
    case 3:
        return std::pair{100, 450};
    case 2:
    case 4:
    case 5:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
        return std::pair{100, 440};
    default:
        return std::nullopt;
    }
}

// Languages 3 and 4, and numbers outside 1..12, keep Label_CheckUpdate at its layout position.
Place CheckUpdatePlace(int n) {
    switch (n) {
    case 1:
        return std::pair{443, 433};
    case 2:
        return std::pair{440, 420};
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
        return std::pair{427, 430};
    case 12:
        return std::pair{427, 415};
    default:
        return std::nullopt;
    }
}

// Holds one position for each state, because Label_InternetConnected shows a different text when
// connected and when disconnected.
struct StatePlaces {
    int connectedTop, connectedLeft, disconnectedTop, disconnectedLeft;
};
// Languages 1..12.
constexpr std::array<StatePlaces, 12> kInternetStatePlaces = {{
    {600, 660, 600, 660},
    {582, 660, 582, 648},
    {595, 620, 595, 620},
    {595, 650, 595, 630},
    {582, 660, 595, 620},
    {582, 660, 595, 620},
    {582, 620, 582, 620},
    {582, 660, 582, 648},
    {595, 620, 595, 620},
    {582, 660, 595, 620},
    {582, 660, 582, 648},
    {582, 660, 595, 620},
}};

// An empty Place is how a language opts out of moving the control.
void MoveIfPlaced(ILanguageView& view, const char* control, const Place& place) {
    if (place)
        view.MoveTo(control, place->first, place->second);
}

// Labels that ApplyChineseFonts switches to SongTi for language 1.
constexpr std::array<const char*, 17> kChineseFontLabels = {
    "Label_Upgrade",         "Label_Step1Part1",  "Label_Step1Part2",
    "Label_Step2",           "Label_Step2Part2",  "Label_Step3",
    "Label_Step3Part2",      "Label_CheckUpdate", "Label_InternetConnected",
    "Label_InternetUpgrade", "Label_Print",       "Label_PrintPrint",
    "Label_Clear",           "Label_Copy",        "Label_Edit",
    "Label_Status",          "Label_DtcLookup"};

// Labels that ApplyLanguage shrinks to 12 points for language 7.
constexpr std::array<const char*, 6> kStepLabels = {"Label_Step1Part1", "Label_Step1Part2",
                                                    "Label_Step2",      "Label_Step2Part2",
                                                    "Label_Step3",      "Label_Step3Part2"};

// Compares through string_view because comparing two const char* values would compare addresses,
// not text.
const StringTableKey& WindowTextKey(const char* key) {
    for (const auto& entry : kWindowTextKeys)
        if (std::string_view(entry.key) == key)
            return entry;
    return kWindowTextKeys.front(); // unreachable: every caller names a listed key
}

} // namespace

// Together, opened and error give three states: not tried yet (false and empty), open (true), or
// failed with a reason (false and non-empty).
struct LanguageFileSession::Cache {
    std::string path;
    IniFile ini;
    bool opened = false;
    std::string error; // why the file could not be created
};

namespace {

// Points to the cache of the outermost live session. When it is null, OpenLangIni opens the file
// into the caller's own IniFile.
LanguageFileSession::Cache* currentSession = nullptr;

// lang.ini at `path`, opened as IniFile::Open does (created when missing), or null with the
// reason in `error`; within a session, the session's copy.
const IniFile* OpenLangIni(const std::string& path, IniFile& own, std::string* error) {
    LanguageFileSession::Cache* cache = currentSession;
    if (cache == nullptr) {
        std::string reason;
        if (own.Open(path, &reason))
            return &own;
        if (error)
            *error = reason;
        return nullptr;
    }
    // The file is reopened for a new path, or when no attempt has been made yet. A failure that
    // left a reason is kept for the same path, so later reads in the session return that error
    // without opening again.
    if (cache->path != path || (!cache->opened && cache->error.empty())) {
        cache->path = path;
        // Cleared first so that a successful Open leaves no stale reason behind.
        cache->error.clear();
        cache->opened = cache->ini.Open(path, &cache->error);
    }
    if (cache->opened)
        return &cache->ini;
    if (error)
        *error = cache->error;
    return nullptr;
}

} // namespace

// Only the first live session installs its cache. A nested one keeps cache_ null, so its
// destructor leaves currentSession alone.
LanguageFileSession::LanguageFileSession() {
    if (currentSession == nullptr) {
        cache_ = std::make_unique<Cache>();
        currentSession = cache_.get();
    }
}

LanguageFileSession::~LanguageFileSession() {
    // Checks that the active cache is this object's before clearing the pointer.
    if (cache_ && currentSession == cache_.get())
        currentSession = nullptr;
}

std::string LangIniPath() {
    return LangIniPathFor(platform::ExecutablePath());
}

// Returns one text per key, in key order; callers match the results to their keys by position.
std::vector<std::u16string> ReadLanguageTexts(const std::string& iniPath, int languageNumber,
                                              const std::vector<LanguageTextKey>& keys) {
    IniFile own;
    const IniFile* ini = OpenLangIni(iniPath, own, nullptr);
    const std::string section = LanguageSection(languageNumber);
    std::vector<std::u16string> texts;
    for (const LanguageTextKey& entry : keys) {
        // A file that cannot be read gives the defaults.
        texts.push_back(ini ? ini->ReadString(section, entry.key, entry.englishDefault)
                            : std::u16string(entry.englishDefault));
    }
    return texts;
}

void ApplyChineseFonts(ILanguageView& view, int languageNumber) {
    // Only language 1 gets the SongTi face; other languages keep the layout's fonts.
    if (languageNumber != 1)
        return;
    for (const char* label : kChineseFontLabels)
        view.SetFontFace(label, kFaceSongTi);
}

void SetLabelInternetUpgradePostion(ILanguageView& view, int languageNumber) {
    MoveIfPlaced(view, "Label_InternetUpgrade", InternetUpgradePlace(languageNumber));
}

void SetLabelPrintPostion(ILanguageView& view, int languageNumber) {
    MoveIfPlaced(view, "Label_Print", PrintPlace(languageNumber));
}

void PlaceCheckUpdateLabel(ILanguageView& view, int languageNumber) {
    // The colour is set for every language, but the position only for the languages
    // CheckUpdatePlace lists.
    view.SetFontColor("Label_CheckUpdate", 0, 91, 34);
    MoveIfPlaced(view, "Label_CheckUpdate", CheckUpdatePlace(languageNumber));
}

void PlaceInternetStateLabel(ILanguageView& view, int languageNumber, bool connected) {
    // Numbers outside 1..12 move nothing. Otherwise the entry is indexed by n - 1; for example,
    // language 2 disconnected goes to top 582, left 648.
    if (languageNumber < 1 || languageNumber > 12)
        return;
    const StatePlaces& p = kInternetStatePlaces[static_cast<std::size_t>(languageNumber - 1)];
    if (connected)
        view.MoveTo("Label_InternetConnected", p.connectedTop, p.connectedLeft);
    else
        view.MoveTo("Label_InternetConnected", p.disconnectedTop, p.disconnectedLeft);
}

// `own` lives in this frame and `file` may point to it, so ApplyLanguage has to finish here before
// the function returns.
std::string LoadLanguage(MainState& state, ILanguageView& view, const std::string& iniPath) {
    IniFile own;
    std::string error;
    const IniFile* file = OpenLangIni(iniPath, own, &error);
    if (file == nullptr)
        return error;
    ApplyLanguage(state, view, *file);
    return {};
}

void ApplyLanguage(MainState& state, ILanguageView& view, const IniFile& ini) {
    // A missing set/val entry gives language 2, and every later read uses this number.
    state.LanguageNumber = ini.ReadInteger("set", "val", 2);
    const int n = state.LanguageNumber;
    const std::string section = LanguageSection(n);
    // Stores the text in its member of state.Texts and returns that member, so the result can go
    // straight to SetCaption.
    auto readText = [&](const char* key) -> const std::u16string& {
        const StringTableKey& entry = WindowTextKey(key);
        std::u16string& text = state.Texts.*entry.field;
        ini.ReadStringInto(section, entry.key, entry.englishDefault, text);
        return text;
    };
    // One buffer is reused for every caption; captions are passed to the view, not kept in state.
    std::u16string captionText;
    auto caption = [&](const char* key) {
        const CaptionKey& entry = CaptionKeyOf(key);
        ini.ReadStringInto(section, entry.key, entry.englishDefault, captionText);
        view.SetCaption(entry.control, captionText);
    };

    ApplyChineseFonts(view, n);

    view.SetCaption("Label_Status", readText("LabelStatus"));
    for (const char* key :
         {"LabelStatus1", "LabelStatus1Part2", "LabelStatus2", "LabelStatus2Part2"})
        readText(key);

    caption("LabelInternetUpgrade");
    SetLabelInternetUpgradePostion(view, n);
    caption("LabelPrint");
    SetLabelPrintPostion(view, n);
    caption("LabelDtcLookup");
    caption("LabelCheckUpdate");
    PlaceCheckUpdateLabel(view, n);

    readText("LabelInternetConnected");
    // Both state texts are kept in state.Texts, but start-up shows the disconnected text at the
    // disconnected position.
    view.SetCaption("Label_InternetConnected", readText("LabelInternetDisconnected"));
    PlaceInternetStateLabel(view, n, false);

    caption("LabelUpgrade");
    caption("LabelStep1Part1");
    if (n == 7) {
        // The Russian steps are too long for the layout's 20-pixel font.
        for (const char* label : kStepLabels)
            view.SetFontPointSize(label, 12);
    }
    caption("LabelStep1Part2");
    caption("LabelStep2");
    caption("LabelStep2Part2");
    caption("LabelStep3");
    caption("LabelStep3Part2");

    // The four action labels take their captions and then the same blue colour.
    for (const char* key : {"LabelPrintPrint", "LabelClear", "LabelCopy", "LabelEdit"}) {
        caption(key);
        view.SetFontColor(CaptionKeyOf(key).control, 28, 102, 183);
    }

    // MsgError8 ... MsgError30 and MsgInfo1 ... MsgInfo11 (window texts 6 to 39), then the
    // download-status texts; the texts read above are read again to the same values.
    ReadMessageTexts(ini, section, state);
}

void ReadMessageTexts(const IniFile& ini, std::string_view section, MainState& state) {
    ReadTextTableInto(state.Texts, ini, section, kWindowTextKeys);
    // Code c reads key MsgInfo(c + 11) into ProgressTexts[c]; for example, code 1 reads MsgInfo12.
    // ProgressTexts[0] is not filled here.
    for (int code = 1; code <= kProgressTextCount; ++code) {
        const std::string key = "MsgInfo" + std::to_string(code + 11);
        ini.ReadStringInto(section, key, kProgressTextDefaults[static_cast<std::size_t>(code)],
                           ProgressTexts[static_cast<std::size_t>(code)]);
    }
    ReadTextTableInto(state.Security, ini, section, kSecurityTextKeys);
}
