#pragma once
// What screen readers see of the skinned window (through AT-SPI on Linux).  Qt describes its own
// widgets; this adds the program's: pressable pictures and captions as buttons and page tabs
// with a press action, the gauge as a progress bar with its value, the report pane as a text
// whose content can be read, and containers that show only what is on screen (the pages not
// shown and the hidden test button are left out; a caption lying over its button is told as the
// button's name, not again as a text of its own).
class QWidget;

// Installs the interfaces once per process; call before the first window is shown.
void InstallAccessibility();
