// The state of changes of the open Book: what a save has to do and what
// closing has to ask.
#pragma once

#include <cstdint>

namespace qz::store {

enum class ChangeState : std::uint8_t {
    NewUnsaved = 0,  // a new Book never saved
    Unchanged = 1,   // as opened or last saved
    Changed = 2,
    ReaderDataChanged = 3,  // only bookmarks and notes changed
};

// Marks the Book modified: Unchanged becomes Changed, ReaderDataChanged
// becomes NewUnsaved (its reader data must reach a full save), the others
// stay.
// Kept name.
constexpr ChangeState savemarkzt(ChangeState s) {
    switch (s) {
        case ChangeState::Unchanged:
            return ChangeState::Changed;
        case ChangeState::ReaderDataChanged:
            return ChangeState::NewUnsaved;
        default:
            return s;
    }
}

// The state of changes of an open Book with a count of the changes made
// to it: every change (every assignment of a state) bumps the count, even
// when the state stays the same, so that a save running beside the editor
// can tell whether anything changed while it ran.
class ChangeTracker {
  public:
    ChangeTracker() = default;
    ChangeTracker(ChangeState s) : state_(s) {}  // NOLINT: a state is a tracker
    ChangeTracker& operator=(ChangeState s) {
        state_ = s;
        ++changes_;
        return *this;
    }
    operator ChangeState() const { return state_; }  // NOLINT
    // A change: savemarkzt.
    void mark() { *this = savemarkzt(state_); }
    std::uint64_t changes() const { return changes_; }

  private:
    ChangeState state_ = ChangeState::NewUnsaved;
    std::uint64_t changes_ = 0;
};

// Where an editor marks its changes: an open Book's tracker, or a plain
// state of a tree edited on its own.
class ChangeMarker {
  public:
    ChangeMarker(ChangeState& state) : state_(&state) {}          // NOLINT
    ChangeMarker(ChangeTracker& tracker) : tracker_(&tracker) {}  // NOLINT
    void mark() {
        if (tracker_)
            tracker_->mark();
        else
            *state_ = savemarkzt(*state_);
    }

  private:
    ChangeState* state_ = nullptr;
    ChangeTracker* tracker_ = nullptr;
};

}  // namespace qz::store
