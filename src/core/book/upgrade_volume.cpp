/*
 * Checks a file chosen as the upgrade main and saves the open Book as a volume of it.
 * checkUpgradeMain reads the Reader Book embedded in the main file. It refuses that Book unless
 * its signature, open mode and upgrade password allow volumes, and otherwise picks the first free
 * volume name. saveUpgradeVolume then takes that result and the typed password before it saves.
 */
#include "book/upgrade_volume.h"

#include <algorithm>
#include <array>

#include "format/book_file.h"
#include "format/book_format.h"
#include "format/data_file.h"
#include "format/embedded_book.h"
#include "format/password_field.h"
#include "text/version.h"

namespace qz::store {
namespace fs = std::filesystem;

namespace {

Error refusal(const char* message) {
    Error e = makeError(ErrorCode::Format, message);
    return e;
}

// The volume's name from the main file's Book id, with nothing in it that
// could leave the main file's folder.
std::string volumeStem(const SettingsBlock& settings) {
    std::string id = settings.bookmarkFileName();
    // Only the last three characters are cut, whatever they are.
    if (id.size() >= 3) id.resize(id.size() - 3);  // ".bj"
    // Keeps letters, digits, '-' and '_': "ab/c.d.bj" becomes "abcd", so the volume's name stays
    // in the main file's folder.
    id.erase(std::remove_if(id.begin(), id.end(),
                            [](char c) {
                                const auto u = static_cast<unsigned char>(c);
                                return !(std::isalnum(u) || c == '-' || c == '_');
                            }),
             id.end());
    return id.empty() ? std::string("book") : id;
}

}  // namespace

Result<std::optional<UpgradeMain>> checkUpgradeMain(const fs::path& main) {
    auto file = DataFile::open(main, DataFile::Mode::Read);
    // An unreadable file or one with no embedded Reader Book gives an empty result and no message.
    if (!file) return std::optional<UpgradeMain>{};
    const auto embedded = findEmbeddedBook(*file, EmbeddedKind::ReaderBook);
    if (!embedded) return std::optional<UpgradeMain>{};
    auto view = readBookStructure(*file, embedded->start, embedded->length);
    if (!view) return refusal("文件格式错误！");
    const std::string signature = view->header.signature();
    if (signature != format::kCurrentSignature && signature != "!!!qzdchina4!!!" &&
        signature != "!!!qzdchina3!!!")
        return refusal("文件格式错误！");
    if (view->settings.openModeCopy() == static_cast<std::uint8_t>(OpenMode::Normal))
        return refusal("主文件要是浏览打开模式！");
    if (!view->settings.hasUpgradePassword() ||
        !text::versionGreater(view->header.version(), "5.1.5.9"))
        return refusal("选择的主文件的升级密码不能为空！");
    const std::string stem = volumeStem(view->settings);
    // Names run from stem-1.wsj to stem-20.wsj, and the first that does not exist is taken.
    for (int n = 1; n <= 20; ++n) {
        const fs::path volume = main.parent_path() / (stem + "-" + std::to_string(n) + ".wsj");
        std::error_code ec;
        if (!fs::exists(volume, ec))
            return std::optional<UpgradeMain>{UpgradeMain{main, volume, view->settings}};
    }
    return refusal("升级文件最多不能超过20个！");
}

Status saveUpgradeVolume(OpenBook& book, const UpgradeMain& main, std::string_view typed,
                         int level) {
    if (!passwordMatches(main.settings.upgradePasswordVerifier(), typed))
        return refusal("输入的密码与主文件密码不一致！");
    auto& block = book.settings();
    // The level is clamped: 0 becomes 1 and 300 becomes 255.
    block.bytes()[436] = static_cast<std::uint8_t>(std::clamp(level, 1, 255));
    // For this save the volume carries the main file's verifier.
    std::array<std::uint8_t, 17> own{};
    // The Book's own 17-byte field is kept aside and put back after the save, whether or not the
    // save succeeded.
    std::ranges::copy(block.upgradePasswordField(), own.begin());
    std::ranges::copy(main.settings.upgradePasswordField(), block.upgradePasswordField().begin());
    Status saved = book.save(main.volume, SaveMode::Upgrade);
    std::ranges::copy(own, block.upgradePasswordField().begin());
    return saved;
}

}  // namespace qz::store
