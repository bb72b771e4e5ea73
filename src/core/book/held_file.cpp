// Changes written into the Book file held open, in place of a full save:
// the header after a password change, the records after bookmark changes.
// The file is replaced as a whole (copy, patch, rename), so a crash leaves
// the old Book or the new one.
#include "book/open_book.h"

#include <unistd.h>

#include <system_error>

#include "book/book_reader.h"
#include "book/item_files.h"
#include "book/remembered_passwords.h"
#include "book/save_temporary.h"
#include "book/session_items.h"
#include "common/byte_io.h"
#include "format/content_kind.h"
#include "format/content_record.h"
#include "format/content_record_file.h"
#include "format/embedded_book.h"
#include "format/packed_folder.h"
#include "format/password_field.h"
#include "text/atomic_file.h"
#include "text/gbk_bytes.h"
#include "text/gbk_codec.h"
#include "text/version.h"
#include "tree/names.h"

namespace qz::store {

namespace fs = std::filesystem;
using text::versionGreater;
using text::versionLess;

Status OpenBook::changePassword(BookPassword which, std::string_view oldUtf8,
                                std::string_view newUtf8, std::string_view confirmUtf8) {
    // The header is written back into the held file, which a running save
    // reads.
    if (auto busy = notSaving(); !busy) return busy;
    if (newUtf8 != confirmUtf8) {
        tell("两次输入的密码不一致!");
        return shownError(ErrorCode::Password, "两次输入的密码不一致!");
    }
    auto field =
        which == BookPassword::Open ? header_.openPasswordField() : header_.editPasswordField();
    if (!passwordMatches(field, text::utf8ToGbk(oldUtf8).text)) {
        tell("输入打开文档密码错误!");
        return shownError(ErrorCode::Password, "输入打开文档密码错误!");
    }
    BookHeader next = header_;
    auto target = which == BookPassword::Open ? next.openPasswordField() : next.editPasswordField();
    if (!setPassword(target, text::utf8ToGbk(newUtf8).text))
        return makeError(ErrorCode::Memory, "the password could not be hashed");
    next.updateHeaderChecksum();
    // A Book in a file of its own gets its header written back in place;
    // the rest of the file is not touched.
    if (file_->isOpen() && !path_.empty() && !readingMode()) {
        auto written =
            rewriteHeldFile([&](DataFile& f) { return f.writeAt(start_, next.bytes()); });
        if (!written) return written;
    }
    header_ = next;
    if (which == BookPassword::Edit) openMode_ = OpenMode::Normal;  // editable from now on
    tell("密码修改成功!");
    return Ok{};
}

Status OpenBook::rewriteHeldFile(const std::function<bool(DataFile&)>& patch) {
    if (auto busy = notSaving(); !busy) return busy;
    if (!file_->isOpen() || path_.empty())
        return makeError(ErrorCode::State, "no Book file is open");
    const fs::path target = realTarget(path_);
    auto temporary = SaveTemporary::open(target);
    if (!temporary) return temporary.error();
    DataFile& out = temporary->file;
    auto discard = [&](std::string why) -> Error {
        temporary->discard();
        return makeError(ErrorCode::Io, std::move(why));
    };
    if (!out.copyFrom(*file_, 0, file_->size(), 0))
        return discard("cannot copy " + target.string());
    if (!patch(out)) return discard("cannot write the copy of " + target.string());
    std::array<std::uint8_t, 4> sum{};
    const std::uint32_t checksum = computeBookChecksum(out, start_, bookLength_);
    writeLE<std::uint32_t>(sum, 0, checksum);
    if (!out.writeAt(start_ + 228, sum))
        return discard("cannot write the copy of " + target.string());
    if (auto c = temporary->commit(target); !c) return c;
    header_.setBookChecksum(checksum);
    holdFile(std::move(out));
    return Ok{};
}

void OpenBook::holdFile(DataFile file) {
    file_ = std::make_shared<DataFile>(std::move(file));
    bookItemsVerified_ = false;
    recorded_ = file_->identity();
    refreshReader();
}

Status OpenBook::updateRecordsInPlace() {
    if (auto busy = notSaving(); !busy) return busy;
    if (!needsRecordUpdate())
        return makeError(ErrorCode::State,
                         "records are written back only when just bookmarks changed");
    // Each record goes back to the slot it was read from; hidden Directories
    // (moved out of the main tree in reading mode) included. A Directory
    // without a slot means the tree changed: that needs a full save.
    const std::size_t size = layout_.recordSize;
    const std::size_t count = layout_.records.length / std::max<std::size_t>(size, 1);
    std::vector<const tree::TreeNode*> bySlot(count, nullptr);
    for (const auto* t : {&tree_.main(), &tree_.hidden()})
        for (const auto& n : t->nodes()) {
            if (n.slot < 0 || static_cast<std::size_t>(n.slot) >= count || bySlot[n.slot])
                return makeError(ErrorCode::State, "the tree changed since the Book was read");
            bySlot[static_cast<std::size_t>(n.slot)] = &n;
        }
    auto r = rewriteHeldFile([&](DataFile& f) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!bySlot[i]) continue;
            const auto& bytes = bySlot[i]->record.bytes();
            if (!f.writeAt(layout_.records.start + i * size, std::span(bytes).first(size)))
                return false;
        }
        return true;
    });
    if (r) bookmarksChanged_ = false;
    return r;
}

}  // namespace qz::store
