// Any bytes as lang.ini, loaded once in the encoding the first byte chooses: the rest as it
// stands (an 8-bit file), behind UTF-8's byte-order mark, or as UTF-16 with its mark (each byte
// one character).  Loading must never crash and must set every caption and text within the value
// limit.
#include "core/main_state.h"
#include "i18n/language_keys.h"
#include "i18n/language_loader.h"
#include "platform/ini_file.h"
#include "tests/fuzz/fuzz_scratch.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

class RecordingView final : public ILanguageView {
public:
    void SetCaption(const std::string& control, const std::u16string& text) override {
        captions[control] = text;
    }
    void SetFontFace(const std::string&, const std::string&) override {}
    void SetFontPointSize(const std::string&, int) override {}
    void SetFontColor(const std::string&, int, int, int) override {}
    void MoveTo(const std::string&, int, int) override {}

    std::map<std::string, std::u16string> captions;
};

const std::string& IniPath() {
    static const std::string path = MakeFuzzScratchDir("lang") + "/lang.ini";
    return path;
}

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void Load(const std::string& bytes) {
    std::ofstream(IniPath(), std::ios::binary | std::ios::trunc) << bytes;
    // Kept between inputs: a load sets every field it fills again.
    static MainState state;
    static RecordingView view;
    view.captions.clear();
    Check(LoadLanguage(state, view, IniPath()).empty());
    for (const auto& entry : kWindowTextKeys)
        Check((state.Texts.*entry.field).size() <= kIniMaxValueLength);
    for (int code = 1; code <= kProgressTextCount; ++code)
        Check(ProgressTexts[static_cast<std::size_t>(code)].size() <= kIniMaxValueLength);
    for (const auto& [control, text] : view.captions)
        Check(text.size() <= kIniMaxValueLength);
    // Every caption key, the status line and the internet state.
    Check(view.captions.size() == kCaptionKeys.size() + 2);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > 8192)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string file;
    switch (data[0] % 3) {
    case 0:
        file = rest;
        break;
    case 1:
        file = "\xEF\xBB\xBF" + rest;
        break;
    default:
        file.assign("\xFF\xFE", 2);
        for (const char c : rest) {
            file += c;
            file += '\0';
        }
        break;
    }
    Load(file);
    return 0;
}
