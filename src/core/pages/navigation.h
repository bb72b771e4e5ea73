// What a link clicked inside a shown Page asks for, decided from its
// address as the page wrote it: the program's own link forms ("http:ml-"
// to a Directory, "http:vi-" to a file, "http:zs-" to an Annotation's
// Directory), the end-of-clip pages that move to the next Directory, or
// nothing of ours (the browser follows it).
#pragma once

#include <cstdint>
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
    std::string target{};
    std::string word{};
    // "/gjz", "%%3" or "##3": the target is shown inside the program
    // (pages, media) rather than by the desktop's program.
    bool inside = false;
    // A file link's parameters for the program it starts ("!!" in rich
    // text): starting it is asked first.
    std::string parameters{};
};

Navigation classifyNavigation(std::string_view address);

// Whether the browser may follow a clicked link to the local page `path`
// (with its "#anchor", if any) that lies in the work folder: a jump to an
// anchor always; a page that is not there never, so a dead link does
// nothing, except on single-file web Pages (kind 1), whose own links the
// browser handles. Links elsewhere are not judged here.
bool followWorkFolderLink(std::string_view path, bool exists, std::uint8_t pageKind);

// What a "vi-" link does with its target once it has been looked for.
struct FileLink {
    enum class Action {
        ShowInPage,       // a page (or Flash movie) shown in the Page area
        Play,             // media, played in the Page area
        OpenWithDesktop,  // the desktop's program for the file or address
        OpenFolder,       // `path`: the folder before "/folder"
        Missing,          // "不存在文件 …"
    };
    Action action = Action::Missing;
    std::string path;  // the file found, the address, or the folder as written
};

// `target` as the link wrote it (lower case), `inside` its marker, `found`
// the existing file it names (empty when none).
FileLink planFileLink(std::string_view target, bool inside, std::string_view found);

// Media a "vi-" link plays: by the name's extension, and web addresses.
bool isMediaTarget(std::string_view target);

}  // namespace qz::pages
