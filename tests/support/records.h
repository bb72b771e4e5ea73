// Test data: Directory records.
#pragma once

#include <cstdint>

#include "format/directory_record.h"

namespace qz::test {

// The record of a Directory whose Page of `kind` is stored in the Book (100
// bytes at the start of the Page area).
inline store::DirectoryRecord storedPage(std::uint8_t kind) {
    store::DirectoryRecord r;
    r.setIstxt(kind);
    r.setFt(1);
    r.setFlen(100);
    r.setDirectoryId("{G}");
    return r;
}

}  // namespace qz::test
