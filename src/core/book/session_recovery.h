// Recovery from a crashed session's files ("恢复出错临时数据").
//
// Every full save leaves an index backup in the session folder ("bf" +
// session name + ".tmp": the header, the Directory records, the tree
// record and the records again), and the list "filebak" in the work root
// names the Book each session saved. A Book whose header, records or tree
// were damaged after that save is rebuilt from them: each item is read
// from where it is, the Book file itself, whose areas the index backup
// describes; the index backup is taken only when the Book file matches it
// (the same Directory count, record size, tree and area lengths). The
// result is read whole before it is offered, and it is written under a
// new name: no file of the user's is ever written over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "book/book_context.h"
#include "common/result.h"
#include "format/book_header.h"

namespace qz::store {

struct IndexBackup {
    BookHeader header;
    std::vector<std::uint8_t> records;  // as stored, directoryCount x recordSize
    std::vector<std::uint8_t> tree;     // the tree record
};

// Reads and checks an index backup: its header checksum, its length from
// the header's own figures, and the two copies of the records alike.
Result<IndexBackup> readIndexBackup(const std::filesystem::path& file);

// "filebak": the session `session` last saved `book` (its line replaced).
void recordSessionOfBook(const std::filesystem::path& workRoot, const std::filesystem::path& book,
                         std::string_view session);
std::optional<std::filesystem::path> bookOfSession(const std::filesystem::path& workRoot,
                                                   std::string_view session);

// A name beside `book` that no file has: NAME恢复.qzd, NAME恢复2.qzd, ...
std::filesystem::path recoveredName(const std::filesystem::path& book);

// Rebuilds the Book of the session whose Page file is `chosen` (a ".tmp"
// in its session folder); returns the new Book's path.
Result<std::filesystem::path> recoverFromSession(const std::filesystem::path& chosen,
                                                 const BookContext& context);

namespace msg {
inline constexpr const char* kRecoveryWarning =
    "恢复数据按确定之前请关闭其它的Qzdoc，在作者指导下使用!!!";
inline constexpr const char* kRecoveryCheck =
    "确认是否是对的数据，或对该数据进行另存为,如果不对请关闭软件，再打开进行下一个数据恢复!";
}  // namespace msg

}  // namespace qz::store
