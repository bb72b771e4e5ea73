// A second start hands its request to the running instance as a message,
// and its arguments come from whatever started it: both read any bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "settings/launch_request.h"
#include "text/gbk_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qz::settings;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::string title = handOffTitle(in);
    if (title.size() > size) __builtin_trap();
    // A title sent is the title received (trimmed); none sent, none shown.
    if (handOffTitle(handOffMessage(in)) != qz::text::trim(in)) __builtin_trap();
    // The arguments: NUL-separated.
    std::vector<std::string> args;
    for (std::size_t at = 0; at <= in.size() && args.size() < 16;) {
        const std::size_t end = std::min(in.find('\0', at), in.size());
        args.emplace_back(in.substr(at, end - at));
        at = end + 1;
    }
    const LaunchRequest r = requestFromArguments(args);
    if (r.startedWithBook != !r.bookPath.empty()) __builtin_trap();
    (void)instanceKeys(r, in);
    return 0;
}
