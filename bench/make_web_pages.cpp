// Writes the web-page folder of the import and search benchmarks, for
// comparing whole commands: make_web_pages DIR [COUNT].
#include <cstdlib>
#include <iostream>

#include "web_pages_fixture.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_web_pages DIR [COUNT]\n";
        return 2;
    }
    qz::bench::makeWebPages(argv[1], argc > 2 ? std::atoi(argv[2]) : 10000);
    return 0;
}
