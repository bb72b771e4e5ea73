/*
 * Finds which Directory's password guards a given one, checks typed passwords, and sets or removes
 * the password of a main-tree Directory. Passwords arrive in UTF-8 and are converted to GBK before
 * they are hashed or compared with the record's password field. setDirectoryPassword builds the
 * changed record as a copy and assigns it only after every check and the optional note-file write
 * have passed; it then sets the coverage of each Directory below, raises data-change notices for
 * each one and marks the Book changed.
 */
#include "tree/directory_password.h"

#include <random>

#include "format/password_field.h"
#include "text/atomic_file.h"
#include "text/gbk_codec.h"

namespace qz::tree {

namespace {

// One generator per thread, seeded once from the random device; the result lies in [low, high],
// both ends included.
std::uint8_t randomIn(int low, int high) {
    static thread_local std::mt19937 rng{std::random_device{}()};
    return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(low, high)(rng));
}

}  // namespace

std::optional<std::size_t> passwordProtector(const BookTree& t, std::size_t index) {
    const auto* node = t.node(index);
    if (!node) return std::nullopt;
    // A Directory with its own password guards itself, whatever its coverage.
    if (node->record.protectedByPassword()) return index;
    // Only coverage 1 lets an ancestor's password reach this Directory; any other value means
    // nothing guards it.
    if (node->record.passwordCoverage() != 1) return std::nullopt;
    // The nearest protected ancestor, in the tree the Directory lies in.
    const bool hidden = index >= t.main().size();
    const DirectoryTree& tree = hidden ? t.hidden() : t.main();
    const std::size_t offset = hidden ? t.main().size() : 0;
    for (long p = tree.parent(index - offset); p >= 0; p = tree.parent(static_cast<std::size_t>(p)))
        if (tree[static_cast<std::size_t>(p)].record.protectedByPassword())
            return static_cast<std::size_t>(p) + offset;
    return std::nullopt;
}

bool directoryPasswordMatches(const BookTree& t, std::size_t protector,
                              std::string_view typedUtf8) {
    const auto* node = t.node(protector);
    return node &&
           store::passwordMatches(node->record.passwordField(), text::utf8ToGbk(typedUtf8).text);
}

Status setDirectoryPassword(BookTree& t, std::size_t index, const DirectoryPasswordChange& c,
                            Prompter& prompter, store::ChangeMarker state) {
    // Only main-tree Directories take a password; an index at or past the main tree's size is
    // refused with a message.
    if (index >= t.main().size()) {
        prompter.message("请先新建目录!");
        return shownError(ErrorCode::Index, "请先新建目录!");
    }
    if (c.newUtf8 != c.confirmUtf8) {
        prompter.message("两次输入的密码不一致!");
        return shownError(ErrorCode::Password, "两次输入的密码不一致!");
    }
    auto& r = t.main()[index].record;
    // An unprotected Directory needs no old password.
    if (r.protectedByPassword() &&
        !store::passwordMatches(r.passwordField(), text::utf8ToGbk(c.oldUtf8).text)) {
        prompter.message("密码错误");
        return shownError(ErrorCode::Password, "密码错误");
    }
    store::DirectoryRecord next = r;
    // The Directory's own password replaces any coverage it had from an ancestor.
    next.setPasswordCoverage(0);
    next.setPasswordMarker(c.newUtf8.empty() ? randomIn(0, 19) : randomIn(31, 130));
    if (!store::setPassword(next.passwordField(), text::utf8ToGbk(c.newUtf8).text))
        return makeError(ErrorCode::Memory, "the password could not be hashed");
    // The note file is written before the record changes, so a failed write leaves the Directory
    // as it was; the line holds the Directory's name in UTF-8, a colon and the new password as
    // typed.
    if (c.noteFile && !c.newUtf8.empty() &&
        !text::appendPrivately(
            *c.noteFile, text::gbkToUtf8Lossy(t.main()[index].name) + ":" + c.newUtf8 + "\n")) {
        prompter.message("不能写入" + c.noteFile->string());
        return shownError(ErrorCode::Write, "不能写入" + c.noteFile->string());
    }
    r = next;
    t.dataChanged(index);
    // Each Directory below gets coverage 1 with `subtree`, else 0, which also clears coverage left
    // by an earlier shared password.
    const std::size_t end = t.main().subtreeEnd(index);
    for (std::size_t d = index + 1; d < end; ++d) {
        t.main()[d].record.setPasswordCoverage(c.subtree ? 1 : 0);
        t.dataChanged(d);
    }
    state.mark();
    prompter.message(c.noteFile && !c.newUtf8.empty() ? "密码保存在" + c.noteFile->string() + "\n" +
                                                            "请备份该文件后，删除该文件!"
                                                      : std::string("密码修改成功!"));
    return Ok{};
}

}  // namespace qz::tree
