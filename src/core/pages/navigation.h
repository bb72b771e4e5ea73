// What a link clicked inside a shown Page asks for, decided from its
// address as the page wrote it: the program's own link forms ("http:ml-"
// to a Directory, "http:vi-" to a file, "http:zs-" to an Annotation's
// Directory), the end-of-clip pages that move to the next Directory, or
// nothing of ours (the browser follows it).
#pragma once

#include <string>
#include <string_view>

namespace qz::pages {

struct Navigation {
    enum class Action {
        Follow,          // the browser goes there itself
        NextDirectory,   // end of a media clip
        NextPlayable,    // end of a Flash movie: the next Directory with a real Page
        OpenFile,        // "vi-": open `target` (resolved by the front end)
        GoToDirectory,   // "ml-": `target` names a Directory, `word` is to be found
        GoToAnnotation,  // "zs-"
        ExitProgram,     // "vi-exit"
        Stop,            // nothing happens
    };
    Action action = Action::Follow;
    std::string target;
    std::string word;
    // "/gjz", "%%3" or "##3": the target is shown inside the program
    // (pages, media) rather than by the desktop's program.
    bool inside = false;
};

Navigation classifyNavigation(std::string_view address);

}  // namespace qz::pages
