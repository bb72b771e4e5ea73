// Where the program keeps its work files, and who it asks: what the open
// Book and its opening share.
#pragma once

#include <filesystem>
#include <string>

#include "common/prompter.h"

namespace qz::store {

class RememberedPasswords;

struct BookContext {
    std::filesystem::path workRoot;  // "qztmp1": session folders live below it
    Prompter* prompter = nullptr;
    std::string programName = "qzdoc";
    // Opening only to read (listing, extracting, checking): the Book file is
    // never written, not even to bring an old format up to date.
    bool readOnly = false;
    // Saves leave the index backup in the session folder, from which a
    // crashed session is recovered. A session that ends with its one edit
    // (a CLI command) has nothing to recover and skips it.
    bool indexBackup = true;
    // The session folder is kept after a crash for recovery. A session
    // that ends with its one command has nothing to recover: its folder is
    // removed at the next start once its process is gone.
    bool recoverable = true;
    // Books the user asked to open without their password ("保存密码").
    const RememberedPasswords* remembered = nullptr;
    // The folder of the author's interface settings ("qzdinid" and its side
    // folder), carried into the Books saved for reading; none when empty.
    std::filesystem::path interfaceFolder{};
};

}  // namespace qz::store
