// The CHM compiler: chmcmd, run with an argument list in the project's
// folder (no shell), stopped when the job is cancelled.
#pragma once

#include "publish/publish_book.h"

namespace qz::platform {

// The compiler for publish::publishChm; `program` is looked up on PATH
// when it has no folder.
publish::ChmCompiler chmCompiler(std::string program = "chmcmd");

}  // namespace qz::platform
