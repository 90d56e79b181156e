// zip-probe ARCHIVE        lists the entry names, one per line
// zip-probe ARCHIVE NAME   writes that entry's bytes to stdout; on failure the error text goes to stderr
#include "support/zip/archive.hpp"

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: zip-probe ARCHIVE [NAME]\n";
        return 2;
    }
    auto archive = sirm::zip::Archive::open(argv[1]);
    if (!archive) {
        std::cerr << archive.error().text() << '\n';
        return 1;
    }
    if (argc == 2) {
        for (const auto& entry : archive->entries()) std::cout << entry.name << '\n';
        return 0;
    }
    const auto index = archive->find(argv[2]);
    if (!index) {
        std::cerr << sirm::zip::Error::not_found(argv[2]).text() << '\n';
        return 1;
    }
    auto bytes = archive->read_shared(*index);
    if (!bytes) {
        std::cerr << bytes.error().text() << '\n';
        return 1;
    }
    const auto data = bytes->bytes();
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size()) return 1;
    return std::fflush(stdout) == 0 ? 0 : 1;
}
