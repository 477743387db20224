// Any bytes as lang.ini, loaded once in the encoding the first byte chooses: the rest as it
// stands (an 8-bit file), behind UTF-8's byte-order mark, or as UTF-16 with its mark (each byte
// one character).  Loading must never crash and must set every caption and text within the value
// limit.  The bytes go to the loader as the file's content (IniFile::Load decodes them as
// IniFile::Open does a file's), so that no file is written and read per input.
#include "core/main_state.h"
#include "i18n/language_keys.h"
#include "i18n/language_loader.h"
#include "platform/ini_file.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace {

class RecordingView final : public ILanguageView {
public:
    // The entries stay from input to input (their strings keep their memory); each load marks
    // the ones it set.
    void SetCaption(const std::string& control, const std::u16string& text) override {
        Caption& caption = captions[control];
        caption.text = text;
        caption.load = load;
    }
    void SetFontFace(const std::string&, const std::string&) override {}
    void SetFontPointSize(const std::string&, int) override {}
    void SetFontColor(const std::string&, int, int, int) override {}
    void MoveTo(const std::string&, int, int) override {}

    struct Caption {
        std::u16string text;
        int load = 0;
    };
    std::map<std::string, Caption> captions;
    int load = 0;
};

void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

void Load(std::string bytes) {
    IniFile ini;
    ini.Load(std::move(bytes));
    // Kept between inputs: a load sets every field it fills again.
    static MainState state;
    static RecordingView view;
    ++view.load;
    ApplyLanguage(state, view, ini);
    for (const auto& entry : kWindowTextKeys)
        Check((state.Texts.*entry.field).size() <= kIniMaxValueLength);
    for (int code = 1; code <= kProgressTextCount; ++code)
        Check(ProgressTexts[static_cast<std::size_t>(code)].size() <= kIniMaxValueLength);
    std::size_t set = 0;
    for (const auto& [control, caption] : view.captions) {
        Check(caption.text.size() <= kIniMaxValueLength);
        set += caption.load == view.load;
    }
    // Every caption key, the status line and the internet state, and no other control.
    Check(set == kCaptionKeys.size() + 2 && view.captions.size() == set);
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
    Load(std::move(file));
    return 0;
}
