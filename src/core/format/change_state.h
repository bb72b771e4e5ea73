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

}  // namespace qz::store
