// The record of a new Directory.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "common/ids_and_times.h"
#include "format/directory_record.h"
#include "tree/tree_settings.h"

namespace qz::tree {

using qz::newGuid;
using qz::timestamp;

// The display and behaviour defaults of a new Directory: `richText` when
// the rich-text editor shows (kind 0, else 10), `linked` for a Directory
// created as a link to an outside file.
// Kept name.
void initree1data(store::DirectoryRecord& r, const TreeSettings& s, bool richText, bool linked);

// The identity of a new Directory: GUID, creation and modification times,
// the random password key bytes and the data-file group for a tree that
// holds `directoryCount` Directories.
// Kept name.
void initree2data(store::DirectoryRecord& r, std::size_t directoryCount);

// (count / 1000 + 1) rounded to the nearest integer, halves to even.
std::uint8_t dataFileGroup(std::size_t directoryCount);

}  // namespace qz::tree
