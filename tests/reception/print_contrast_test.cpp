// Every colour the report can take reads at 4.5:1 or more against what is drawn behind it.
#include "reception/print_contrast.h"
#include "reception/print_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PrintContrast, EveryReportColourReadsAtFourAndAHalfToOne) {
    std::vector<std::uint32_t> colours{kDefaultPrintColour};
    for (int selector = 1; selector <= 9; ++selector)
        colours.push_back(PrintTextRenderer::SelectorColour(selector));
    for (const std::uint32_t colour : colours) {
        const std::uint32_t backing = PrintBackingFor(colour);
        EXPECT_GE(ContrastRatio(colour, backing), kMinimumContrast) << std::hex << colour;
    }
    // The default green and the red of selector 1 stand on the pane itself.
    EXPECT_EQ(PrintBackingFor(kDefaultPrintColour), kPrintPaneBackground);
    EXPECT_EQ(PrintBackingFor(0x0000FF), kPrintPaneBackground);
}

TEST(PrintContrast, RatiosOfKnownPairs) {
    EXPECT_NEAR(ContrastRatio(0x000000, 0xFFFFFF), 21.0, 1e-9);
    EXPECT_NEAR(ContrastRatio(0xFFFFFF, 0xFFFFFF), 1.0, 1e-9);
    // The old navy pane under selector 4's purple: the fault this mends.
    EXPECT_LT(ContrastRatio(0xAA4466, 0x512102), 2.3);
}

} // namespace
