#pragma once
// Report text keeps the colours the ScanTool selects, and each must read at a contrast of at
// least 4.5:1 against what lies behind it.  No one background serves them all (the default
// green and selector 9 want a dark one, selectors 2 to 7 a light one), so the pane is nearly
// black and a run in a colour that reads too faintly on it is drawn on a light backing.
#include <cstdint>

// Colours are 0x00BBGGRR, red in the low byte.
inline constexpr std::uint32_t kPrintPaneBackground = 0x120600; // red 0, green 6, blue 18
inline constexpr std::uint32_t kPrintLightBacking = 0xFFFFFF;
inline constexpr double kMinimumContrast = 4.5;

// The relative luminance of a colour and the contrast ratio of two (1 to 21).
double RelativeLuminance(std::uint32_t colour);
double ContrastRatio(std::uint32_t a, std::uint32_t b);

// What to draw behind text of `colour` on the pane: the pane's own background, or the light
// backing where that reads better.
std::uint32_t PrintBackingFor(std::uint32_t colour);
