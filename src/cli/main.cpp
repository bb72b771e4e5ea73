// qzdoc-cli: a scriptable front end to the same core as the GUI.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "cli/cli_support.h"
#include "cli/commands.h"

namespace {

// Usage text, printed to stderr when no command is given and to stdout for --help. It is a
// separate name from qz::cli::kUsage, the exit status that main returns for usage errors.
constexpr const char* kUsage =
    "Usage: qzdoc-cli COMMAND [ARGS] [--yes] [--verbose]\n"
    "\n"
    "Makes, lists, extracts and saves qzdoc Books from the command line.\n"
    "Directories are named by the index 'tree' prints (0 is the first).\n"
    "\n"
    "Commands:\n"
    "  new BOOK [--mode normal|large|very-large]\n"
    "                                 make an empty Book; large: its data in five\n"
    "                                 files in BOOKqz/, very-large: one file per\n"
    "                                 Directory in supqzBOOK/ (asks before replacing)\n"
    "  compact BOOK [--all]           rewrite a large Book's data files without the\n"
    "                                 space left by replaced and deleted items\n"
    "                                 (--all: whatever the unused space)\n"
    "  info BOOK                      header fields, counts and areas\n"
    "  tree BOOK                      the Directory tree with its indexes\n"
    "  add BOOK FILE [--parent N | --before N] [--title T]\n"
    "                                 a new Directory whose Page is FILE (a web\n"
    "                                 page with the files it uses, as import takes it)\n"
    "  import BOOK PATH... [--parent N] [--child|--before] [--linked [--relative]]\n"
    "         [--filter EXTS] [--no-web-processing] [--allow-outside]\n"
    "         [--file-names] [--first-line-names]\n"
    "                                 files (in name order) and folders (with their\n"
    "                                 sub-folders) as Directories after N (or its\n"
    "                                 children, or before it); web pages with their\n"
    "                                 pictures; --linked: store paths, not files;\n"
    "                                 links out of a folder, devices and pipes are\n"
    "                                 not imported; a page's files outside its folder\n"
    "                                 (and PATH) stay links unless --allow-outside\n"
    "                                 (never system folders or hidden files);\n"
    "                                 --file-names: web pages named after their\n"
    "                                 files, not their titles; --first-line-names:\n"
    "                                 text files named by their first line\n"
    "  search BOOK QUERY [--name | --summary] [--under N] [--pinyin] [--grammar] [--whole]\n"
    "                                 Directories whose Page (or name, or summary)\n"
    "                                 holds every keyword (A+B); index, name, snippet\n"
    "  index BOOK [--web | --word [--under N] | --clear]\n"
    "                                 store the text of web and Word Pages for search\n"
    "  words BOOK [N]                 characters of the Book's text and web Pages (and\n"
    "                                 of those with an index), or of Directory N's\n"
    "  mkdir BOOK --title T [--parent N | --before N]\n"
    "                                 a new empty Directory\n"
    "  mv BOOK N (--child T | --before T | --end)\n"
    "                                 move Directory N with its sub-tree\n"
    "  rm BOOK N                      delete Directory N with its sub-tree\n"
    "  rename BOOK N TITLE            rename Directory N\n"
    "  cat BOOK N [-o OUT]            the Page of Directory N\n"
    "  text BOOK N                    the plain text of Directory N's text Page\n"
    "  show BOOK N                    how Directory N's Page is shown: kind, surface, plan\n"
    "  extract BOOK N OUT             write Directory N's stored Page to OUT (a web\n"
    "                                 Page: its page and side folder into folder OUT)\n"
    "  export BOOK N OUT [--tree | --text | --outline] [--yes]\n"
    "                                 Directory N's Page as the file OUT of its kind;\n"
    "                                 --tree: N with its sub-tree as folders in OUT;\n"
    "                                 --text: their rich-text Pages as one text file;\n"
    "                                 --outline: their titles, a tab a level (N may be\n"
    "                                 \"all\" for these three)\n"
    "  put BOOK N FILE                FILE becomes Directory N's Page (a web page with\n"
    "                                 the files it uses, as import takes it; rich or\n"
    "                                 plain text as the editor stores it; any other\n"
    "                                 file as is)\n"
    "  attach BOOK N FILE...          attach files to Directory N\n"
    "  attachments BOOK N             Directory N's Attachments: position, size, name\n"
    "  links BOOK N                   the links of Directory N's rich-text Page: words, target\n"
    "  link BOOK N WORDS [TARGET]     link WORDS of that Page to TARGET (none: unlink)\n"
    "  detach BOOK N POS [-o FILE]    write Attachment POS (from 1) to FILE\n"
    "  password BOOK (--open | --edit)  change a password: old, new, new again\n"
    "                                 (typed without echo, or lines on stdin)\n"
    "  settings BOOK [--title T] [--tip T] [--mode normal|browse] [--book-name T]\n"
    "           [--author T] [--contact T] [--web T] [--copyright T]\n"
    "           [--eif-import FILE] [--eif-export FILE]\n"
    "                                 what the Book tells its readers (title, tip,\n"
    "                                 open mode, about box, e-book information):\n"
    "                                 shown, and set when given (the Book is saved)\n"
    "  build-reader BOOK OUT [--directory N] [--browse|--editable] [--icon FILE]\n"
    "               [--reader PROGRAM]\n"
    "                                 a Reader build: the program with the Book (or\n"
    "                                 Directory N and below) inside, opening for\n"
    "                                 reading; --browse: page turning (5 page-able\n"
    "                                 Directories at least), --editable: for editing\n"
    "  bookmarks BOOK [--add N | --remove N]\n"
    "                                 list the Directory bookmarks (index, GUID,\n"
    "                                 name), or add or remove one\n"
    "  publish-chm BOOK OUT.chm [--directory N]\n"
    "                                 compile the Book (or Directory N and below)\n"
    "                                 into a CHM file with chmcmd\n"
    "  publish-site BOOK FOLDER [--titles]\n"
    "                                 a directory-style web site in FOLDER (index.htm);\n"
    "                                 --titles: files and folders named by title\n"
    "  save BOOK OUT                  save the Book under another name\n"
    "  check BOOK                     run every opening check, read every Page\n"
    "  backup BOOK [FOLDER] [--generations N] [--auto]\n"
    "                                 verify the Book whole, then copy it to FOLDER\n"
    "                                 (default: 备份文件 beside it) as NAMEyyyy-mm-dd#.bak1\n"
    "                                 (--auto: NAME#.bak1); earlier ones kept as\n"
    "                                 NAME...#2.bak1 .. #N.bak1 (N: 3)\n"
    "  merge BOOK OTHER [--under N]   append every Directory of Book OTHER (checked\n"
    "                                 and read whole first) after the last top-level\n"
    "                                 Directory, or as the last children of N; saves\n"
    "\n"
    "Options:\n"
    "  --yes       answer yes to the questions a command asks\n"
    "  --verbose   show progress\n"
    "  --help      show this text\n"
    "  --version   show the program version\n"
    "\n"
    "Exit status: 0 success, 1 refused or failed (the reason on stderr), 2 usage.\n";

// One dispatch entry. run receives the whole argc/argv, not shifted past the command word, so each
// command parses its own arguments from index 2 onward, as parseArgs(argc, argv, 2, ...) does in
// the command files.
struct Command {
    // Compared exactly and case-sensitively against argv[1]: "Info" or "info " does not match
    // "info".
    const char* name;
    // Returns the process exit status, which main passes through finishOutput before returning it.
    int (*run)(int, char**);
};

// Searched from front to back and the first equal name wins, so a repeated name would make later
// entries unreachable. Apart from that, the order does not matter and need not follow the usage
// text. Two names differ from their functions: "mv" runs cmdMove and "rm" runs cmdRemove.
constexpr Command kCommands[] = {
    {"new", qz::cli::cmdNew},
    {"compact", qz::cli::cmdCompact},
    {"info", qz::cli::cmdInfo},
    {"tree", qz::cli::cmdTree},
    {"add", qz::cli::cmdAdd},
    {"import", qz::cli::cmdImport},
    {"search", qz::cli::cmdSearch},
    {"index", qz::cli::cmdIndex},
    {"bookmarks", qz::cli::cmdBookmarks},
    {"words", qz::cli::cmdWords},
    {"mkdir", qz::cli::cmdMkdir},
    {"mv", qz::cli::cmdMove},
    {"rm", qz::cli::cmdRemove},
    {"rename", qz::cli::cmdRename},
    {"cat", qz::cli::cmdCat},
    {"save", qz::cli::cmdSave},
    {"check", qz::cli::cmdCheck},
    {"backup", qz::cli::cmdBackup},
    {"merge", qz::cli::cmdMerge},
    {"text", qz::cli::cmdText},
    {"show", qz::cli::cmdShow},
    {"extract", qz::cli::cmdExtract},
    {"export", qz::cli::cmdExport},
    {"put", qz::cli::cmdPut},
    {"attach", qz::cli::cmdAttach},
    {"attachments", qz::cli::cmdAttachments},
    {"links", qz::cli::cmdLinks},
    {"link", qz::cli::cmdLink},
    {"detach", qz::cli::cmdDetach},
    {"password", qz::cli::cmdPassword},
    {"settings", qz::cli::cmdSettings},
    {"build-reader", qz::cli::cmdBuildReader},
    {"publish-chm", qz::cli::cmdPublishChm},
    {"publish-site", qz::cli::cmdPublishSite},
};

}  // namespace

// Only argv[1] chooses what runs. --help, -h and --version are recognised only in that position;
// later on the line they are arguments for the command's own parser.
int main(int argc, char** argv) {
    // With no command at all, the usage text goes to stderr, since this is an error, and the usage
    // status is returned.
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return qz::cli::kUsage;
    }
    // The command word must come first. In `qzdoc-cli --yes info BOOK`, argv[1] is "--yes", which
    // matches no entry and is reported as an unknown command.
    std::string_view arg = argv[1];
    // An explicit request for help is a success, so the text goes to stdout through writeOut and
    // ends through finishOutput, the same closing step every command's result passes through.
    if (arg == "--help" || arg == "-h") {
        qz::cli::writeOut(kUsage);
        return qz::cli::finishOutput(qz::cli::kOk);
    }
    if (arg == "--version") {
        // QZ_VERSION is defined outside this file and must be something that can be appended to a
        // std::string, such as a string literal.
        qz::cli::writeOut(std::string("qzdoc-cli ") + QZ_VERSION + "\n");
        return qz::cli::finishOutput(qz::cli::kOk);
    }
    // A write to a closed pipe or past a file-size limit is an error to
    // report (and to clean up after), not a signal to die of.
    std::signal(SIGPIPE, SIG_IGN);
    // These two handlers are set only on the command path; --help and --version return before
    // them. With them ignored, such writes fail with EPIPE or EFBIG, and the commands see and
    // report that failure.
    std::signal(SIGXFSZ, SIG_IGN);
    // A linear scan over the table. Falling out of the loop means no name matched.
    for (const auto& c : kCommands) {
        if (arg != c.name) continue;
        try {
            // Any exception from a command skips finishOutput and ends in the catch clauses below.
            return qz::cli::finishOutput(c.run(argc, argv));
        } catch (const std::bad_alloc&) {
            std::fputs("qzdoc-cli: out of memory\n", stderr);
        } catch (const std::exception& e) {
            // Any other standard exception prints its what() text with the program prefix.
            std::fprintf(stderr, "qzdoc-cli: %s\n", e.what());
        }
        // Both catch clauses end here with the failure status. Exceptions that do not derive from
        // std::exception are not caught.
        return qz::cli::kFailed;
    }
    // For example, `qzdoc-cli ls` prints "unknown command 'ls'" and exits with the usage status
    // rather than the failure status.
    std::fprintf(stderr, "qzdoc-cli: unknown command '%s' (see --help)\n", argv[1]);
    return qz::cli::kUsage;
}
