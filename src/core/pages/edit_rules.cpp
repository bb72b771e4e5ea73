#include "pages/edit_rules.h"

#include <cmath>
#include <string>

namespace qz::pages {

double NumberSum::average() const {
    if (count == 0) return 0;
    return std::round(sum * 100 / count) / 100;
}

NumberSum sumOfNumbers(std::string_view text) {
    NumberSum total;
    std::string number;
    double sign = 1;
    auto take = [&] {
        if (!number.empty() && number != "+" && number != "-") {
            total.sum += std::strtod(number.c_str(), nullptr) * sign;
            ++total.count;
        }
        number.clear();
    };
    const std::size_t limit = std::min<std::size_t>(text.size(), 100000);
    for (std::size_t i = 0; i < limit; ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            number += c;
        } else if (c == '.' && !number.empty() && number.find('.') == std::string::npos) {
            number += c;
        } else if ((c == '+' || c == '-') && number.empty()) {
            number += c;
        } else {
            const bool ended = !number.empty() && number != "+" && number != "-";
            take();
            if (ended) {
                if (c == '-') sign = -1;
                if (c == '+' || c == ' ') sign = 1;
            }
        }
    }
    take();
    return total;
}

bool isLinkColour(std::uint32_t rgb) {
    return rgb == 0x0203FD || rgb == 0x0303FD || rgb == 0x0304FC || rgb == 0x0305FA;
}

std::uint32_t textColour(std::uint32_t rgb) {
    return isLinkColour(rgb) ? 0x0000FD : rgb;
}

int raiseFromDialog(double spacing) {
    return static_cast<int>(spacing);
}

int raiseFromDefaults(double spacing) {
    return static_cast<int>(std::nearbyint(spacing));
}

}  // namespace qz::pages
