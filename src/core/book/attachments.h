// A Directory's Attachments: the files it carries besides its Page. Each
// has a 120-byte entry in the Directory's attachment index and a data item
// (a 30-byte header and the file's Content record); new ones go to the end
// of the session attachment file, and the index is written there anew
// after every change, so that a failed store leaves the old index in use.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "book/open_book.h"
#include "book/session_append.h"
#include "common/prompter.h"
#include "format/attachment_entry.h"
#include "format/book_header.h"

namespace qz::store {

// What a Directory may hold, by the Book's data mode.
struct AttachmentLimits {
    std::uint64_t perFile;            // files of this size and more are refused
    std::uint64_t perDirectoryBytes;  // both of these exceeded: the import stops
    std::size_t perDirectoryCount;
    int perFileMb;  // for the message
};
AttachmentLimits attachmentLimits(DataMode mode);

// At most 56 bytes of a name (GBK) are kept: a longer one becomes its first
// 52 bytes, "~", its length and its extension.
struct AttachmentName {
    std::string name;
    bool shortened = false;
};
AttachmentName attachmentName(std::string_view gbk);

struct AttachmentImport {
    std::size_t stored = 0;
    std::size_t tooLarge = 0;     // files over the per-file limit
    bool stoppedAtLimit = false;  // the Directory is full
    // Every file not stored (unreadable, empty, too large, past the limit),
    // in the order tried.
    std::vector<std::filesystem::path> notStored;
};

class Attachments {
  public:
    Attachments(OpenBook& book, Prompter& prompter) : book_(book), prompter_(prompter) {}

    // `getfjjldata`: the entries of absolute Directory `index`. An index
    // that cannot be read, or holds a broken entry, gives an empty list
    // and an error saying so; the record is left as it is.
    Result<std::vector<AttachmentEntry>> list(std::size_t index) const;

    // Takes `files` in (sorted) as Attachments of main-tree Directory
    // `index`, within the limits, telling the user what was refused.
    Result<AttachmentImport> import(std::size_t index, std::vector<std::filesystem::path> files);
    // Stores `file` again as Attachment `position` (0-based), after it was
    // edited outside.
    Status storeAgain(std::size_t index, std::size_t position, const std::filesystem::path& file);

    // `getfjdata`: Attachment `entry` of absolute Directory `index` written
    // to `target`, whole or not at all. (A very-large-file Book keeps it in
    // that Directory's own data file.)
    Status extract(std::size_t index, const AttachmentEntry& entry,
                   const std::filesystem::path& target) const;
    // Where an Attachment is opened: its name made a plain file name inside
    // `folder`.
    static std::filesystem::path openedPath(const AttachmentEntry& entry,
                                            const std::filesystem::path& folder);

    // Renames Attachment `position` to `stem` + `extension` (GBK).
    Status rename(std::size_t index, std::size_t position, std::string_view stem,
                  std::string_view extension);
    Status remove(std::size_t index, std::size_t position);
    Status clear(std::size_t index);

  private:
    // Stores one file for Directory `index`: header, record, header again;
    // fills `entry`.
    Status store(std::size_t index, AttachmentEntry& entry, const std::filesystem::path& file);
    // `writefjhead`: the entries appended to the session attachment file,
    // then the record pointed at them.
    Status writefjhead(std::size_t index, std::vector<AttachmentEntry> entries);
    // Copies the data of entries that lie elsewhere to the end of the
    // session attachment file and points them there.
    Status intoSession(const DirectoryRecord& owner, std::vector<AttachmentEntry>& entries,
                       AppendTransaction& data);
    Status editable(std::size_t index) const;

    OpenBook& book_;
    Prompter& prompter_;
};

}  // namespace qz::store
