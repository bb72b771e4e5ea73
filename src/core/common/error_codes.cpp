/*
 * Maps each ErrorCode to a short lower-case, hyphen-joined name, and the three step-numbered
 * failures to their reporter tags. Both functions are plain switches that return string literals
 * and share no state, so they can be called in any order and from any thread.
 */
#include "common/error_codes.h"

namespace qz {

// Every enumerator has its own case and there is no default, so a compiler's switch warning can
// flag an enumerator added later without a name.
const char* errorName(ErrorCode code) {
    switch (code) {
        case ErrorCode::Io:
            return "io";
        case ErrorCode::Write:
            return "write";
        case ErrorCode::Append:
            return "append";
        case ErrorCode::Missing:
            return "missing";
        case ErrorCode::Unreadable:
            return "unreadable";
        case ErrorCode::PastEnd:
            return "past-end";
        case ErrorCode::Damaged:
            return "damaged";
        case ErrorCode::Short:
            return "short";
        case ErrorCode::NoSpace:
            return "no-space";
        case ErrorCode::TooLarge:
            return "too-large";
        case ErrorCode::Memory:
            return "memory";
        case ErrorCode::Name:
            return "name";
        case ErrorCode::AlreadyOpen:
            return "already-open";
        case ErrorCode::Format:
            return "format";
        case ErrorCode::Unwritten:
            return "unwritten";
        case ErrorCode::Newer:
            return "newer";
        case ErrorCode::NewerRecords:
            return "newer-records";
        case ErrorCode::RecordSize:
            return "record-size";
        case ErrorCode::LargeFile:
            return "large-file";
        case ErrorCode::Changed:
            return "changed";
        case ErrorCode::Tree:
            return "tree";
        case ErrorCode::OpenFailed:
            return "open-failed";
        case ErrorCode::ReadFailed:
            return "read-failed";
        case ErrorCode::Password:
            return "password";
        case ErrorCode::Volume:
            return "volume";
        case ErrorCode::NotVolume:
            return "not-volume";
        case ErrorCode::SaveFailed:
            return "save-failed";
        case ErrorCode::Item:
            return "item";
        case ErrorCode::DataError:
            return "data-error";
        case ErrorCode::ReadOnly:
            return "read-only";
        case ErrorCode::OpenTarget:
            return "open-target";
        case ErrorCode::Empty:
            return "empty";
        case ErrorCode::ReadingMode:
            return "reading-mode";
        case ErrorCode::State:
            return "state";
        case ErrorCode::Index:
            return "index";
        // "none" names the Directory lacking an item, not the absence of an error.
        case ErrorCode::None:
            return "none";
        case ErrorCode::Limit:
            return "limit";
        case ErrorCode::Descendant:
            return "descendant";
        case ErrorCode::Cancelled:
            return "cancelled";
        case ErrorCode::Refused:
            return "refused";
        case ErrorCode::Busy:
            return "busy";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "?";
}

// Only OpenFailed, ReadFailed and SaveFailed have tags; every other code, including any added
// later, falls to default and gets the empty string.
const char* reporterTag(ErrorCode code) {
    switch (code) {
        case ErrorCode::OpenFailed:
            return "op";
        case ErrorCode::ReadFailed:
            return "opw";
        case ErrorCode::SaveFailed:
            return "SA";
        default:
            return "";
    }
}

}  // namespace qz
