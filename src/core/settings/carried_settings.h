// The interface settings a Book carries: at every save the author's values
// are copied into the Book's settings block, so that the published Book
// looks and behaves as its author's program did; while the Book is open for
// reading its copy stands in for the reader's own settings.
#pragma once

#include <cstddef>
#include <span>

#include "format/settings_block.h"
#include "settings/software_settings.h"

namespace qz::settings {

// One carried setting: its place in the software settings record and in
// the Book's settings block, and its width in bytes.
struct CarriedField {
    std::size_t record;
    std::size_t block;
    std::size_t size;
};

std::span<const CarriedField> carriedFields();

// Copies the author's settings into the Book (at a save of a Book open
// for editing).
void carryInterfaceSettings(const SoftwareSettings& own, store::SettingsBlock& book);

// Whether the block holds a copy at all: a Book saved before copies were
// carried has no tree font name there, and then keeps the reader's own
// settings.
bool carriesInterfaceSettings(const store::SettingsBlock& book);

// The settings that apply while the Book is open for reading: the reader's
// own, with every carried value taken from the Book when it has a copy.
SoftwareSettings readingSettings(const SoftwareSettings& own, const store::SettingsBlock& book);

}  // namespace qz::settings
