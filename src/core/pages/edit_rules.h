// Small rules of the rich-text editor's commands that need no screen.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::pages {

// "所选内容求和": the numbers in a text, each signed by the "+" or "-"
// before it; "5-3" and "5 -3" both sum to 2.
struct NumberSum {
    double sum = 0;
    int count = 0;
    // sum / count to two decimals; 0 without numbers.
    double average() const;
};
NumberSum sumOfNumbers(std::string_view text);

// A colour (0xRRGGBB) chosen for text: the colours that mark links and
// Annotations become RGB(0, 0, 253), so that text never reads as a link.
std::uint32_t textColour(std::uint32_t rgb);
// The colours of links in rich text (Annotation, Directory, file and web
// links).
bool isLinkColour(std::uint32_t rgb);
inline constexpr std::uint32_t kAnnotationColour = 0x0203FD;

// The baseline raise for a line spacing: the paragraph dialog drops the
// fraction (1.5 -> 1); the defaults round to the nearest, halves to even
// (1.5 -> 2, 2.5 -> 2).
int raiseFromDialog(double spacing);
int raiseFromDefaults(double spacing);

}  // namespace qz::pages
