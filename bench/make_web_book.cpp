// Writes the Book of the save, Reader-build and check benchmarks, for
// comparing whole commands: make_web_book BOOK [MB].
#include <cstdlib>
#include <iostream>

#include "web_book_fixture.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: make_web_book BOOK [MB]\n";
        return 2;
    }
    const std::uint64_t mb = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1024;
    const std::size_t n = qz::bench::makeWebBook(argv[1], mb << 20);
    if (!n) return 1;
    std::cout << n << " Directories\n";
    return 0;
}
