// The GUI's one crossing between stored GBK texts and the screen's and the
// file system's Unicode. Nothing else in the GUI converts.
//
// The rule for characters GBK lacks is decided by what the text is for:
//
//  * Stored text shown on screen (fromGbk): bytes that are not GBK show as
//    U+FFFD; a stored text is always shown.
//  * Names, titles, addresses and other short texts the user types to be
//    stored and found again (toGbk): exact or nothing. toGbk gives nullopt
//    when a character has no GBK form, and the caller refuses the text with
//    refusalMessage(), which names the characters; nothing is cut or
//    replaced silently.
//  * Texts that are only read, searched or logged, a build's title taken
//    from a file name, and long texts typed into a Page, a summary or the
//    annotations (toGbkStandIn): a character GBK lacks takes its nearest
//    GBK form (a no-break space a space, ...) or "?", so the rest of the
//    text is kept.
//  * A web Page's HTML (toGbkHtml): a character GBK lacks becomes its
//    character reference ("&#128512;"), so nothing is lost.
//  * Typed passwords (passwordGbk): the bytes the Book's passwords were set
//    from, i.e. the GBK form of the typed text up to its first character
//    GBK lacks; a password is checked the same way everywhere.
//  * Paths: pathOfGbk turns a stored name into a path (U+FFFD for bytes that
//    are not GBK, never raw bytes in a file name); gbkOfPath is exact or
//    nothing, and a path GBK cannot hold is not stored.
#pragma once

#include <QString>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qz::app {

QString fromGbk(std::string_view gbk);

std::optional<std::string> toGbk(const QString& s);
// The characters of `s` GBK lacks, each once, in order (empty: none).
QString missingInGbk(const QString& s);
// "<what>中有不能保存的字符：<characters>\n请换用其它字符!"
std::string refusalMessage(std::string_view what, const QString& s);

std::string toGbkStandIn(const QString& s);

std::string toGbkHtml(const QString& html);

std::string passwordGbk(std::string_view typedUtf8);

std::filesystem::path pathOfGbk(std::string_view gbk);
std::optional<std::string> gbkOfPath(const std::filesystem::path& p);

}  // namespace qz::app
