// Office documents (Word, Excel, PowerPoint) to PDF or text through LibreOffice
// without a screen: an argument list, a profile folder of our own (so a
// LibreOffice the user has open is neither used nor disturbed), a time
// limit, and a stop on request.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "common/result.h"

namespace qz::platform {

// Whether LibreOffice is installed, and its program (empty when not).
bool officeConverterAvailable();
std::filesystem::path officeProgram();

// Writes the PDF of `source` to `target`. `profile` is the private profile
// folder. Fails with Cancelled when `stop` turned true meanwhile.
Status convertToPdf(const std::filesystem::path& source, const std::filesystem::path& target,
                    const std::filesystem::path& profile, int timeoutMs,
                    const std::atomic<bool>* stop = nullptr);

// Any conversion LibreOffice makes: `filter` as its "--convert-to" takes it
// ("html", "docx", "txt:Text (encoded):UTF8"), the output named after the
// source with `extension` (".html") moved to `target`; `inputFilter`, when
// given, says how to read the source (a web page read by the word
// processor: "HTML (StarWriter)"). Fails with Missing when LibreOffice is
// not installed.
Status convertDocument(const std::filesystem::path& source, const std::filesystem::path& target,
                       const std::filesystem::path& profile, const std::string& filter,
                       const std::string& extension, int timeoutMs,
                       const std::string& inputFilter = {},
                       const std::atomic<bool>* stop = nullptr);

// The text of `source` as UTF-8 (for searching); nullopt when LibreOffice
// is missing or cannot read it. Its output is written beside `source`.
std::optional<std::string> documentText(const std::filesystem::path& source,
                                        const std::filesystem::path& profile, int timeoutMs,
                                        const std::atomic<bool>* stop = nullptr);

}  // namespace qz::platform
