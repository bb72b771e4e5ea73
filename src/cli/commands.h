// The commands of qzdoc-cli.
#pragma once

#include <string>

namespace qz::cli {

// Args is only declared here, which is enough because cmdNewLarge takes it by const reference.
struct Args;

// Each cmd function receives the whole argv. The definitions shown parse it from index 2 and
// return the exit code: kOk, kUsage or kFailed.
int cmdNew(int argc, char** argv);
// large_commands.cpp
int cmdNewLarge(const Args& a, const std::string& mode);
// cmdCompact, like cmdNewLarge, is defined in large_commands.cpp.
int cmdCompact(int argc, char** argv);
int cmdInfo(int argc, char** argv);
int cmdTree(int argc, char** argv);
int cmdAdd(int argc, char** argv);
int cmdMkdir(int argc, char** argv);
int cmdMove(int argc, char** argv);
int cmdRemove(int argc, char** argv);
int cmdRename(int argc, char** argv);
int cmdCat(int argc, char** argv);
int cmdSave(int argc, char** argv);
int cmdCheck(int argc, char** argv);
int cmdText(int argc, char** argv);
int cmdShow(int argc, char** argv);
int cmdExtract(int argc, char** argv);
int cmdExport(int argc, char** argv);
int cmdPut(int argc, char** argv);
int cmdAttach(int argc, char** argv);
int cmdAttachments(int argc, char** argv);
int cmdDetach(int argc, char** argv);
int cmdPassword(int argc, char** argv);
// settings_commands.cpp
int cmdSettings(int argc, char** argv);
int cmdBuildReader(int argc, char** argv);
int cmdImport(int argc, char** argv);
int cmdSearch(int argc, char** argv);
int cmdIndex(int argc, char** argv);
int cmdBookmarks(int argc, char** argv);
int cmdWords(int argc, char** argv);
int cmdLinks(int argc, char** argv);
int cmdLink(int argc, char** argv);
int cmdBackup(int argc, char** argv);
int cmdMerge(int argc, char** argv);
int cmdPublishChm(int argc, char** argv);
int cmdPublishSite(int argc, char** argv);

}  // namespace qz::cli
