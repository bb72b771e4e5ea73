// qzdoc-cli: a scriptable front end to the same core as the GUI.
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "Usage: qzdoc-cli [--help] [--version] COMMAND [ARGS]\n"
    "\n"
    "Makes, lists, extracts, searches and publishes qzdoc Books from the\n"
    "command line.\n"
    "\n"
    "Options:\n"
    "  --help      show this text\n"
    "  --version   show the program version\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string_view arg = argv[1];
    if (arg == "--help" || arg == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (arg == "--version") {
        std::printf("qzdoc-cli %s\n", QZ_VERSION);
        return 0;
    }
    std::fprintf(stderr, "qzdoc-cli: unknown command '%s' (see --help)\n", argv[1]);
    return 2;
}
