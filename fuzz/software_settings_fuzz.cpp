// The software settings record is read at every start from a file other
// versions (and damaged disks) wrote: any bytes load, migrate and answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_file.h"
#include "settings/software_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qz::settings;
    // The first line is the version already migrated on this machine.
    std::string_view in(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = in.find('\n');
    const std::string_view migrated = nl == std::string_view::npos ? "" : in.substr(0, nl);
    if (nl != std::string_view::npos) in.remove_prefix(nl + 1);
    static qz::fuzz::MemoryFile memory;
    auto s = SoftwareSettings::load(
        memory.fill(reinterpret_cast<const std::uint8_t*>(in.data()), in.size()), migrated);
    (void)s.defaultFolder();
    (void)s.textFontName();
    (void)s.treeFontName();
    (void)s.version();
    (void)s.effectiveMenuFont();
    const auto p = s.paragraph();
    if (!(p.lineSpacing >= 0 && p.lineSpacing <= 10)) __builtin_trap();
    return 0;
}
