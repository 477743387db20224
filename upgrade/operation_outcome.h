#pragma once
// What the window says about an operation beyond its progress: how it ended (first in the status
// line, then in the message box, so that no progress text stays standing under a finished
// message), and the ScanTool's identity and versions once it has told them.
#include <string>

struct MainState;
struct UiTexts;
class IUpgradeWindow;

// Ends an operation with `text`: the status line says it, MainState::LastOutcome keeps it for
// the line after the connection monitor has run, and the message box shows it.
void ReportOutcome(MainState& state, IUpgradeWindow& window, const std::u16string& text);

// After the connection monitor has rewritten the status line at an operation's end: the line
// says again how the operation ended, while the ScanTool's port is still open.
void RestateOutcome(const MainState& state, IUpgradeWindow& window);

// "ScanTool <type>: ROM <version>, FLASH <version>" in the program's language, from the
// NUL-padded fields of the device information.
std::u16string DeviceInfoText(const UiTexts& texts, const char* type, const char* romVersion,
                              const char* flashVersion);
// The same from the fields as text.
std::u16string DeviceInfoText(const UiTexts& texts, const std::u16string& type,
                              const std::u16string& romVersion, const std::u16string& flashVersion);
