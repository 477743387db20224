#pragma once
// The terminal side of the command line: results on standard output, messages on standard error,
// and while a download or a burn runs, its progress on standard error: one line redrawn in place
// on a terminal, a plain line per step otherwise.
#include "core/ports.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ProgressLine final : public IGauge, public IStatusLabel {
public:
    // `terminal`: standard error is a terminal; `enabled`: show anything at all.
    ProgressLine(bool terminal, bool enabled) : terminal_(terminal), enabled_(enabled) {}

    void SetMax(int max) override;
    void SetPosition(int position) override;
    int Max() const override { return max_; }
    int Position() const override { return position_; }
    void SetCaption(const std::u16string& text) override;
    std::u16string Caption() const override { return caption_; }

    // How many bytes one gauge step stands for under a caption (a downloaded byte, a burned
    // block), for the rate; unset, every step is a byte.
    void SetUnitOfCaption(std::function<int(const std::u16string& caption)> unitOf) {
        unitOf_ = std::move(unitOf);
    }
    // "%1 left" in the user's language.
    void SetTimeLeftText(std::u16string text) { timeLeft_ = std::move(text); }

    // Draws the line again when it is due (a few times a second at most).
    void Tick();
    // Takes the line off the screen before other output; the next Tick draws it again.
    void Hide();
    // Ends the line for good: nothing more is drawn until a new caption comes.
    void Finish();

    // The line as it would be drawn now, without the terminal's controls.
    std::u16string Text() const;

private:
    void Restart();
    void Draw();

    bool terminal_;
    bool enabled_;
    std::u16string caption_;
    std::u16string lastPrinted_;
    std::u16string timeLeft_ = u"%1 left";
    std::function<int(const std::u16string&)> unitOf_;
    int unit_ = 1;
    int max_ = 0;
    int position_ = 0;
    int startPosition_ = 0;
    std::uint32_t startMs_ = 0;
    std::uint32_t drawnMs_ = 0;
    bool shown_ = false;
    bool active_ = false;
};

class Console {
public:
    Console(bool quiet, bool json);

    bool Quiet() const { return quiet_; }
    bool Json() const { return json_; }
    bool StdinIsTerminal() const { return stdinTerminal_; }
    bool StdoutIsTerminal() const { return stdoutTerminal_; }
    bool StderrIsTerminal() const { return stderrTerminal_; }
    ProgressLine& Progress() { return progress_; }

    // A line of the result on standard output; nothing in JSON mode, where the document holds it.
    void Result(const std::u16string& line);
    // A failure's message on standard error, in every mode.
    void Error(const std::u16string& text);
    // A message about what is going on, on standard error unless quiet.
    void Note(const std::u16string& text);
    // A message of success on standard output, unless quiet or in JSON mode.
    void Success(const std::u16string& text);
    // The one JSON document of a command, on standard output.
    void Document(const std::string& json);
    // A question on standard error, the answer to follow on the same line.
    void Prompt(const std::u16string& text);
    // Every failure's and success's message so far, in order, for the JSON document.
    const std::vector<std::u16string>& Said() const { return said_; }

private:
    void Write(int fd, const std::string& bytes);

    bool quiet_;
    bool json_;
    bool stdinTerminal_;
    bool stdoutTerminal_;
    bool stderrTerminal_;
    ProgressLine progress_;
    std::vector<std::u16string> said_;
};

// The message box of the subsystems: each message on the console as it comes.  Texts named as
// success go to standard output, all others to standard error.
class ConsoleMessages final : public IMessageBox {
public:
    explicit ConsoleMessages(Console& console) : console_(console) {}
    void ShowTextMessage(const std::u16string& text) override;
    void SetSuccessTexts(std::vector<std::u16string> texts) { success_ = std::move(texts); }

private:
    Console& console_;
    std::vector<std::u16string> success_;
};

// Text for a terminal: UTF-8, every control character but tab and line feed shown as U+FFFD, so
// that nothing the ScanTool or a file holds can steer the terminal.
std::string TerminalSafeUtf8(std::u16string_view text);
