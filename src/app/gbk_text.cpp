/*
 * Thin wrappers that forward each conversion to the text codec functions, converting between
 * QString and std::string and turning a codec result's ok flag into an optional.
 */
#include "app/gbk_text.h"

#include "text/gbk_codec.h"

namespace qz::app {

QString fromGbk(std::string_view gbk) {
    return QString::fromStdString(text::gbkToUtf8Lossy(gbk));
}

// When a conversion fails, the whole result is dropped and nullopt is returned, even if some text
// was converted.
std::optional<std::string> toGbk(const QString& s) {
    auto c = text::utf16ToGbk(s.toStdU16String());
    if (!c.ok) return std::nullopt;
    return std::move(c.text);
}

QString missingInGbk(const QString& s) {
    // The string is passed to the codec as UTF-8 via toStdString.
    return QString::fromStdString(text::unencodableInGbk(s.toStdString()));
}

std::string refusalMessage(std::string_view what, const QString& s) {
    return std::string(what) + "中有不能保存的字符：" + missingInGbk(s).toStdString() +
           "\n请换用其它字符!";
}

std::string toGbkStandIn(const QString& s) {
    return text::utf16ToGbkBestFit(s.toStdU16String());
}

std::string toGbkHtml(const QString& html) {
    return text::utf16ToGbkHtml(html.toStdU16String());
}

std::string passwordGbk(std::string_view typedUtf8) {
    // Takes the codec's text without checking its ok flag.
    return text::utf8ToGbk(typedUtf8).text;
}

std::filesystem::path pathOfGbk(std::string_view gbk) {
    return text::gbkToPath(gbk);
}

std::optional<std::string> gbkOfPath(const std::filesystem::path& p) {
    auto c = text::pathToGbk(p);
    if (!c.ok) return std::nullopt;
    return std::move(c.text);
}

}  // namespace qz::app
