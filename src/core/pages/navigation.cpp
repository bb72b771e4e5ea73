/*
 * Classifies clicked link addresses and file-link targets by matching strings on a lower-cased
 * copy. classifyNavigation turns the program's "ml-", "vi-" and "zs-" link forms into an action, a
 * target and a word. For a "vi-" target, planFileLink then takes the existing file found for it
 * and picks how it is shown, using isMediaTarget for playable files. followWorkFolderLink
 * separately decides whether a local work-folder page may be followed. No state is kept between
 * calls.
 */
#include "pages/navigation.h"

#include "text/gbk_bytes.h"

namespace qz::pages {

namespace {

// Only ASCII letters change, so bytes of multibyte GBK characters stay as they are.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool startsWith(std::string_view s, std::string_view p) {
    // substr clamps at the end, so a prefix longer than `s` compares unequal instead of throwing.
    return s.substr(0, p.size()) == p;
}

bool endsWith(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

bool isAddress(std::string_view t) {
    // This is case-sensitive; every caller passes text already lowered.
    return t.find("://") != std::string_view::npos || startsWith(t, "www.");
}

}  // namespace

bool followWorkFolderLink(std::string_view raw, bool exists, std::uint8_t pageKind) {
    const std::string path = lower(raw);
    // The whole path is checked, so "page.htm#top" is followed even when the page does not exist.
    if (path.find(".htm#") != std::string::npos || path.find(".html#") != std::string::npos)
        return true;
    if (exists || pageKind == 1) return true;
    // Only pages count as dead; other files go on to their own rules.
    const std::string_view file = std::string_view(path).substr(0, path.find('#'));
    // For example, a missing "gone.htm" on a kind-0 Page gives false, while a missing "notes.txt"
    // gives true.
    return !(endsWith(file, ".htm") || endsWith(file, ".html"));
}

bool isMediaTarget(std::string_view raw) {
    const std::string t = lower(raw);
    if (isAddress(t)) return true;
    // Matched on the lowered name, so "SONG.MP3" plays as well.
    for (std::string_view ext : {".rm", ".rmvb", ".asf", ".mpg", ".mpeg", ".wmv", ".avi", ".wma",
                                 ".mp4", ".mid", ".mp3", ".wav"})
        if (endsWith(t, ext)) return true;
    return false;
}

FileLink planFileLink(std::string_view raw, bool inside, std::string_view found) {
    using A = FileLink::Action;
    const std::string target = lower(raw);
    FileLink f;
    // With no file found and no address, the result stays Missing unless "/folder" follows at
    // least one character. The folder is cut from `raw`, so its case is kept: "D:\Docs/folder"
    // gives "D:\Docs".
    if (found.empty() && !isAddress(target)) {
        if (auto at = target.find("/folder"); at != std::string::npos && at > 0) {
            f.action = A::OpenFolder;
            f.path = std::string(text::trim(std::string_view(raw).substr(0, at)));
        }
        return f;
    }
    // An address with no file found keeps the link's own text.
    f.path = found.empty() ? std::string(raw) : std::string(found);
    f.action = A::OpenWithDesktop;
    if (!inside) return f;
    // The extension is taken from the target as written, not from `found`. With `inside` set,
    // "intro.htm" gives ShowInPage, "clip.mp3" gives Play, and "a.doc" stays OpenWithDesktop.
    if (endsWith(target, ".htm") || endsWith(target, ".html") || endsWith(target, ".swf"))
        f.action = A::ShowInPage;
    else if (isMediaTarget(target))
        f.action = A::Play;
    return f;
}

Navigation classifyNavigation(std::string_view raw) {
    using A = Navigation::Action;
    Navigation n;
    std::string address = lower(text::trim(raw));
    // The end-of-clip page names are matched anywhere in the address, before any link form.
    if (address.find("qzmusicnext.htm") != std::string::npos) {
        n.action = A::NextDirectory;
        return n;
    }
    if (address.find("qzswfnext.htm") != std::string::npos) {
        n.action = A::NextPlayable;
        return n;
    }
    // A link written as "http:ml-..." inside a local page arrives with the
    // page's own location in front.
    if (auto at = address.find("http:"); at != std::string::npos && at > 0) address.erase(0, at);
    if (address == "about:blank") return n;

    std::string_view scheme, target;
    for (std::string_view form : {"http://ml-", "http://vi-", "http://zs-"}) {
        if (startsWith(address, form)) {
            scheme = form.substr(7, 2);
            target = std::string_view(address).substr(form.size());
            if (!target.empty() && target.back() == '/') target.remove_suffix(1);
        }
    }
    // The short forms are tried only when no long form matched, and they keep any trailing slash.
    if (scheme.empty())
        for (std::string_view form : {"http:ml-", "http:vi-", "http:zs-"})
            if (startsWith(address, form)) {
                scheme = form.substr(5, 2);
                target = std::string_view(address).substr(form.size());
            }
    // Any other address is left to the browser (Follow).
    if (scheme.empty()) return n;

    // `t` is lower-case, because the whole address was lowered.
    std::string t(target);
    if (scheme == "vi") {
        if (t.find("//") != std::string::npos && t.find("://") == std::string::npos)
            t.replace(t.find("//"), 2, "://");
        // Only the exact word closes the program, not any name holding it.
        if (text::trim(t) == "exit") {
            n.action = A::ExitProgram;
            return n;
        }
        // The markers are tried in order "##", "%%3", "/gjz". The cut drops the marker and
        // everything after it. "##" takes three bytes, so "a.htm##3" sets inside but "a.doc##1"
        // does not; both leave the target without its marker.
        std::size_t cut = std::string::npos, length = 0;
        if (auto at = t.find("##"); at != std::string::npos)
            cut = at, length = 3;
        else if (auto pct = t.find("%%3"); pct != std::string::npos)
            cut = pct, length = 3;
        else if (auto gjz = t.find("/gjz"); gjz != std::string::npos)
            cut = gjz, length = 4;
        if (cut != std::string::npos) {
            const std::string marker = t.substr(cut, length);
            n.inside = marker == "/gjz" || marker == "%%3" || marker == "##3";
            t.erase(cut);
        }
        n.action = A::OpenFile;
        n.target = std::string(text::trim(t));
        return n;
    }
    // "ml-" and "zs-": a Directory, with a word to find after the marker.
    if (t.find(".htm") != std::string::npos) return n;
    std::string word;
    // The word is what follows the first marker found, tried in order "/gjz", "##", "%%".
    if (auto gjz = t.find("/gjz"); gjz != std::string::npos) {
        word = t.substr(gjz + 4);
        t.erase(gjz);
    } else if (auto at = t.find("##"); at != std::string::npos) {
        word = t.substr(at + 2);
        t.erase(at);
    } else if (auto pct = t.find("%%"); pct != std::string::npos) {
        word = t.substr(pct + 2);
        t.erase(pct);
    }
    n.action = scheme == "ml" ? A::GoToDirectory : A::GoToAnnotation;
    n.target = std::string(text::trim(t));
    // For "zs-" the word is the whole lowered target, marker included: "zs-{id}##abc" gives target
    // "{id}" and word "{id}##abc".
    n.word = scheme == "zs" ? std::string(target) : word;
    return n;
}

}  // namespace qz::pages
