#pragma once
// The question asked before the window closes while an operation owns the ScanTool's port: a
// burn cut short can leave the ScanTool unusable.  Keeping the operation is the default and
// what Escape chooses.
#include <string>

class QWidget;
struct UiTexts;

// True when the user chose to close anyway.
bool AskCloseDuringOperation(QWidget* parent, const UiTexts& texts);
