// Prints the functions and data objects one run of a program touches, each
// once, in the order of first touch: the functions first, then the data.
//
//   first_touch SYMBOLS CODE_TRACE DATA_TRACE
//
// SYMBOLS is the output of `nm --defined-only --numeric-sort --print-size` for a
// non-PIE executable. The traces are in the format of valgrind's lackey
// (`--tool=lackey --trace-mem=yes`): "I  addr,size" for code, " L", " S" and
// " M" for data; the code comes from the first trace, the data from the second.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Symbol {
    std::uint64_t start;
    std::uint64_t end;
    std::string name;
};

// Sized symbols cover their size; code symbols without one (hand-written
// assembly) reach to the next symbol.
std::vector<Symbol> readSymbols(std::istream& in)
{
    std::vector<Symbol> symbols;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f{std::istream_iterator<std::string>(fields),
                                   std::istream_iterator<std::string>()};
        if (f.size() != 3 && f.size() != 4) {
            continue;
        }
        const std::string& type = f[f.size() - 2];
        if (type == "A" || type == "a") {
            continue;
        }
        const std::uint64_t start = std::stoull(f[0], nullptr, 16);
        const std::uint64_t size = f.size() == 4 ? std::stoull(f[1], nullptr, 16) : 0;
        if (size == 0 && type != "t" && type != "T") {
            continue;
        }
        symbols.push_back({start, start + size, f.back()});
    }
    for (std::size_t i = 0; i + 1 < symbols.size(); ++i) {
        if (symbols[i].end == symbols[i].start) {
            symbols[i].end = std::max(symbols[i].start + 1, symbols[i + 1].start);
        }
    }
    return symbols;
}

const Symbol* find(const std::vector<Symbol>& symbols, std::uint64_t address)
{
    auto it = std::upper_bound(symbols.begin(), symbols.end(), address,
                               [](std::uint64_t a, const Symbol& s) { return a < s.start; });
    // Symbols may nest (an alias inside a larger object): look back a little.
    for (int back = 0; back < 8 && it != symbols.begin(); ++back) {
        --it;
        if (address < it->end) {
            return &*it;
        }
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: first_touch SYMBOLS CODE_TRACE DATA_TRACE\n", stderr);
        return 2;
    }
    std::ifstream symbolFile(argv[1]);
    if (!symbolFile) {
        std::fprintf(stderr, "first_touch: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<Symbol> symbols = readSymbols(symbolFile);
    std::set<std::string> seen;
    for (const bool code : {true, false}) {
        const char* path = argv[code ? 2 : 3];
        std::ifstream trace(path);
        if (!trace) {
            std::fprintf(stderr, "first_touch: cannot read %s\n", path);
            return 1;
        }
        std::string line;
        while (std::getline(trace, line)) {
            const bool isCode = line.compare(0, 3, "I  ") == 0;
            const bool isData = line.size() > 3 && line[0] == ' ' && line[2] == ' '
                                && (line[1] == 'L' || line[1] == 'S' || line[1] == 'M');
            if (code ? !isCode : !isData) {
                continue;
            }
            const std::uint64_t address = std::strtoull(line.c_str() + 3, nullptr, 16);
            const Symbol* s = find(symbols, address);
            if (s != nullptr && seen.insert(s->name).second) {
                std::cout << s->name << '\n';
            }
        }
    }
    return 0;
}
