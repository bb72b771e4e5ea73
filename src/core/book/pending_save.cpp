// A save written beside the editor, and the new file adopted with the edits
// made meanwhile.
#include "book/pending_save.h"

#include <map>
#include <tuple>

namespace qz::store {

namespace fs = std::filesystem;

PendingSave::PendingSave(OpenBook& book, fs::path target, SaveMode mode, TargetClaim claim,
                         bool adopt)
    : book_(book),
      target_(std::move(target)),
      mode_(mode),
      claim_(std::move(claim)),
      adopt_(adopt),
      owner_(std::this_thread::get_id()) {
    book_.pendingSave_ = true;
}

PendingSave::~PendingSave() {
    if (written_ && *written_) (*written_)->temporary.discard();
    if (!finished_) book_.pendingSave_ = false;
}

Status PendingSave::write(Progress* progress) {
    if (written_ || finished_) return makeError(ErrorCode::State, "the save is written already");
    Prompter* p = book_.ctx_.prompter;
    SaveNotes notes;
    if (std::this_thread::get_id() == owner_) {
        notes.message = [p](std::string_view text) {
            if (p) p->message(text);
        };
        notes.progress = [p](std::string_view text) {
            if (p) p->progress(text);
        };
    } else {
        // The prompter belongs to the owning thread: told at finish().
        notes.message = [this](std::string_view text) { messages_.emplace_back(text); };
    }
    written_ = writeSnapshot(snapshot_, target_, mode_, progress, notes);
    if (!*written_) return written_->error();
    return Ok{};
}

Status PendingSave::finish() {
    if (finished_) return makeError(ErrorCode::State, "the save is finished already");
    if (!written_) return makeError(ErrorCode::State, "the save is not written yet");
    finished_ = true;
    book_.pendingSave_ = false;
    Prompter* p = book_.ctx_.prompter;
    if (p)
        for (const auto& m : messages_) p->message(m);
    Result<WrittenBook>& written = *written_;
    // Closed meanwhile: the new file belongs to no open Book any more.
    if (book_.closings_ != snapshot_.closings) {
        if (written) written->temporary.discard();
        written_.reset();
        return makeError(ErrorCode::State, "the Book was closed while it was saved");
    }
    // A cancelled save leaves the old Book as it was, and no data error.
    if (!written && written.error().code == ErrorCode::Cancelled) return written.error();
    if (!written) {
        book_.dataError_ = true;
        if (written.error().code == ErrorCode::Item) {
            if (p) p->message(written.error().message);
            return shownError(ErrorCode::Item, written.error().message);
        }
        return written.error();
    }
    if (auto c = book_.commitClaimed(written->temporary, target_, claim_); !c) {
        // Another save took the target meanwhile: this Book is as it was.
        if (c.error().code != ErrorCode::AlreadyOpen) book_.dataError_ = true;
        written_.reset();
        return c;
    }
    if (adopt_) {
        const bool unchanged =
            static_cast<const ChangeTracker&>(book_.state_).changes() == snapshot_.changes;
        const bool bookmarksSince = book_.bookmarkMarks_ != snapshot_.bookmarkMarks;
        book_.adopt(std::move(*written), snapshot_, target_);
        if (mode_ == SaveMode::Save && unchanged) book_.state_ = ChangeState::Unchanged;
        if (!bookmarksSince) book_.bookmarksChanged_ = false;
        book_.dataError_ = false;
    }
    written_.reset();
    if (p) p->progress(msg::kSaved);
    return Ok{};
}

namespace {

// The bytes of `live` where they differ from `base`, else those of
// `written`: what the save wrote, with what was edited meanwhile.
template <typename Fixed>
Fixed merged(const Fixed& base, const Fixed& live, const Fixed& written) {
    Fixed out = written;
    for (std::size_t i = 0; i < out.bytes().size(); ++i)
        if (live.bytes()[i] != base.bytes()[i]) out.bytes()[i] = live.bytes()[i];
    return out;
}

// Where the save put each item of the snapshot, by the fields that pointed
// at it before: (selector, position, length).
using ItemKey = std::tuple<std::uint8_t, std::uint64_t, std::uint64_t>;

std::uint8_t musicSelectorOf(const DirectoryRecord& r) {
    // As the locator reads it: 0 means the Page's volume, when it has one.
    return r.musicSelector() == 0 && r.pageSelector() >= 2 ? r.pageSelector() : r.musicSelector();
}

struct ItemMoves {
    std::map<ItemKey, DirectoryRecord> page, link, music, summary, attachments;

    void add(const DirectoryRecord& old, const DirectoryRecord& now) {
        if (old.flen() > 0 && old.ft() > 0) page.emplace(pageKey(old), now);
        if (old.lks() > 0 && old.linkLength() > 0) link.emplace(linkKey(old), now);
        if (old.musicLength() > 0 && old.musicPosition() > 0) music.emplace(musicKey(old), now);
        if (old.summaryLength() > 0 && old.summaryPosition() > 0)
            summary.emplace(summaryKey(old), now);
        if (old.attachmentCount() > 0) attachments.emplace(attachmentKey(old), now);
    }

    // Points each field of `r` that names a written item at its new place.
    void apply(DirectoryRecord& r) const {
        if (r.flen() > 0 && r.ft() > 0)
            if (auto it = page.find(pageKey(r)); it != page.end()) {
                r.setFt(it->second.ft());
                r.setFlen(it->second.flen());
                r.setHtl(it->second.htl());
                r.setPageSelector(0);
            }
        if (r.lks() > 0 && r.linkLength() > 0)
            if (auto it = link.find(linkKey(r)); it != link.end()) {
                r.setLks(it->second.lks());
                r.setLinkLength(it->second.lks() > 0 ? it->second.linkLength() : 0);
                r.setLinkSelector(0);
            }
        if (r.musicLength() > 0 && r.musicPosition() > 0)
            if (auto it = music.find(musicKey(r)); it != music.end()) {
                r.setMusicPosition(it->second.musicPosition());
                r.setMusicSelectorByte(r.wordWrapOff() ? 10 : 0);
            }
        if (r.summaryLength() > 0 && r.summaryPosition() > 0)
            if (auto it = summary.find(summaryKey(r)); it != summary.end()) {
                r.setSummaryPosition(it->second.summaryPosition());
                r.setSummarySelector(0);
            }
        if (r.attachmentCount() > 0)
            if (auto it = attachments.find(attachmentKey(r)); it != attachments.end()) {
                r.setAttachmentIndexPosition(it->second.attachmentIndexPosition());
                r.setAttachmentCount(it->second.attachmentCount());
                r.setAttachmentSelector(0);
            }
    }

    static ItemKey pageKey(const DirectoryRecord& r) {
        return {r.pageSelector(), r.ft(), r.flen()};
    }
    static ItemKey linkKey(const DirectoryRecord& r) {
        return {r.linkSelector(), static_cast<std::uint64_t>(r.lks()), r.linkLength()};
    }
    static ItemKey musicKey(const DirectoryRecord& r) {
        return {musicSelectorOf(r), r.musicPosition(), r.musicLength()};
    }
    static ItemKey summaryKey(const DirectoryRecord& r) {
        return {r.summarySelector(), r.summaryPosition(), r.summaryLength()};
    }
    static ItemKey attachmentKey(const DirectoryRecord& r) {
        return {r.attachmentSelector(), r.attachmentIndexPosition(), r.attachmentCount()};
    }
};

}  // namespace

void OpenBook::adopt(WrittenBook&& w, const SaveSnapshot& snap, const fs::path& target) {
    const bool edited = static_cast<const ChangeTracker&>(state_).changes() != snap.changes;
    // The new file replaces the old one as the Book held open; the records
    // in memory now point into it.
    holdFile(std::move(w.temporary.file));
    path_ = target;
    start_ = w.start;
    header_ = merged(snap.header, header_, w.header);
    settings_ = merged(snap.settings, settings_, w.settings);
    bookLength_ = file_->size() - start_;
    if (auto layout = locateLeadingAreas(w.header, start_, bookLength_)) {
        layout_ = *layout;
        (void)locateTrailingAreas(layout_, w.settings, w.header.version());
    }
    pagesInBookFile_ = layout_.pageArea.length > 0;
    bookItemsVerified_ = !snap.partial;
    refreshReader();
    open_ = true;
    if (!edited) {
        for (std::size_t i = 0; i < w.records.size() && i < tree_.main().size(); ++i) {
            tree_.main()[i].record = w.records[i];
            tree_.main()[i].slot = static_cast<long>(i);
        }
        return;
    }
    // Edited meanwhile: whatever Directory (moved, copied, deleted into the
    // bin) still points at an item the save wrote is pointed at its place in
    // the new file; items appended since stay where they are. The records no
    // longer match the file's slots.
    ItemMoves moves;
    for (std::size_t k = 0; k < snap.nodes().size() && k < w.records.size(); ++k)
        moves.add(snap.nodes()[k].record, w.records[k]);
    for (auto* t : {&tree_.main(), &tree_.hidden(), &tree_.bin()})
        for (std::size_t i = 0; i < t->size(); ++i) {
            moves.apply((*t)[i].record);
            (*t)[i].slot = -1;
        }
}

}  // namespace qz::store
