// Writes the symbol-ordering file for lld from one run of a program: each input
// section the run touches, named by a symbol it holds, in the order that packs
// what start-up touches into the fewest pages, and so the fewest page faults;
// and the layout script that goes with it.
//
//   first_touch MAP CODE_TRACE DATA_TRACE TEMPLATE SCRIPT   (the order on stdout)
//
// MAP is lld's link map of the program (-Map, with --no-demangle). The traces
// are in the format of valgrind's lackey: "I  addr,size" for code, " L", " S"
// and " M" for data. The code and the stores of CODE_TRACE come from a native
// run (step_trace); the loads and stores of DATA_TRACE, in the order they
// happened, from lackey.
//
// The code comes first, in the order it first runs. Then the data, by output
// section, each group in the order of first touch:
//   .data.rel.ro  written first; read first, written later; only read. The
//                 written pages are the fewest, and the first thing start-up
//                 does there is write, so each costs one fault, not two.
//   .data         untouched; written first; read first. The last page of .data
//                 is also the first of .bss, which the kernel writes at exec
//                 when it clears the tail of the file's last page: whatever
//                 lies there costs nothing, so what is read first goes there.
//   .bss          read first; written first; untouched (not listed).
//   .rodata and the other read-only data: touched and smaller than a page, in
//                 order. Larger ones (tables touched in part) stay where they
//                 are, so that the strings, which lld merges into sections of
//                 its own that no symbol names, stay in the same window.
//
// TEMPLATE is the layout script with @DATA_END@ where it pads the data so that
// .data ends that many bytes into a page: the offset with which the data
// start-up touches spans the fewest pages, one of them the page where .data
// ends, which the kernel writes at exec.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t page = 4096;

std::uint64_t alignTo(std::uint64_t at, std::uint64_t align)
{
    return (at + align - 1) / align * align;
}

struct Section {
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    std::uint64_t align = 1;
    std::string output;                // the output section it is in
    std::vector<std::string> symbols;  // the symbols it holds, in address order
    // What the runs did to it.
    long firstTouch = -1;  // index in its trace of the first access, -1 if none
    bool readFirst = false;
    bool written = false;
};

std::vector<Section> readMap(std::istream& in)
{
    // VMA LMA size align, then the name: an output section after one space,
    // an input section after nine, a symbol after seventeen.
    static const std::regex line(R"(^\s*([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)\s+(\d+)( +)(.*)$)");
    std::vector<Section> sections;
    std::string output;
    std::string text;
    while (std::getline(in, text)) {
        std::smatch m;
        if (!std::regex_match(text, m, line)) {
            continue;
        }
        const auto indent = m[4].length();
        if (indent == 1) {
            output = m[5];
        } else if (indent == 9) {
            Section s;
            s.start = std::stoull(m[1], nullptr, 16);
            s.size = std::stoull(m[2], nullptr, 16);
            s.align = std::max<std::uint64_t>(std::stoull(m[3]), 1);
            s.output = output;
            sections.push_back(s);
        } else if (indent == 17 && !sections.empty()) {
            sections.back().symbols.push_back(m[5]);
        }
    }
    std::sort(sections.begin(), sections.end(),
              [](const Section& a, const Section& b) { return a.start < b.start; });
    return sections;
}

Section* find(std::vector<Section>& sections, std::uint64_t address)
{
    auto it = std::upper_bound(sections.begin(), sections.end(), address,
                               [](std::uint64_t a, const Section& s) { return a < s.start; });
    while (it != sections.begin()) {
        --it;
        if (address < it->start + std::max<std::uint64_t>(it->size, 1)) {
            return &*it;
        }
        if (it->size != 0) {
            break;
        }
    }
    return nullptr;
}

struct Access {
    char kind;  // 'I' for code, 'L', 'S' or 'M' for data
    std::uint64_t address;
};

std::vector<Access> readTrace(const char* path)
{
    std::vector<Access> accesses;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "I  ") == 0) {
            accesses.push_back({'I', std::strtoull(line.c_str() + 3, nullptr, 16)});
        } else if (line.size() > 3 && line[0] == ' ' && line[2] == ' '
                   && (line[1] == 'L' || line[1] == 'S' || line[1] == 'M')) {
            accesses.push_back({line[1], std::strtoull(line.c_str() + 3, nullptr, 16)});
        }
    }
    return accesses;
}

bool isCode(const std::string& output)
{
    return output == ".text" || output == ".init" || output == ".fini"
           || output == "__libc_freeres_fn";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fputs("usage: first_touch MAP CODE_TRACE DATA_TRACE TEMPLATE SCRIPT\n", stderr);
        return 2;
    }
    std::ifstream mapFile(argv[1]);
    if (!mapFile) {
        std::fprintf(stderr, "first_touch: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<Section> sections = readMap(mapFile);

    // A section is named by a symbol that no other section has, so that the
    // order moves it alone.
    std::map<std::string, int> uses;
    for (const Section& s : sections) {
        for (const std::string& name : s.symbols) {
            ++uses[name];
        }
    }
    const auto nameOf = [&uses](const Section& s) -> std::string {
        for (const std::string& name : s.symbols) {
            if (uses[name] == 1) {
                return name;
            }
        }
        return {};
    };

    std::vector<Section*> code;
    const std::vector<Access> native = readTrace(argv[2]);
    for (std::size_t i = 0; i < native.size(); ++i) {
        Section* s = find(sections, native[i].address);
        if (s == nullptr) {
            continue;
        }
        if (native[i].kind == 'I' && isCode(s->output) && s->firstTouch < 0) {
            s->firstTouch = static_cast<long>(i);
            code.push_back(s);
        } else if (native[i].kind == 'S') {
            s->written = true;
        }
    }
    const std::vector<Access> data = readTrace(argv[3]);
    for (std::size_t i = 0; i < data.size(); ++i) {
        Section* s = find(sections, data[i].address);
        if (s == nullptr || data[i].kind == 'I' || isCode(s->output)) {
            continue;
        }
        if (s->firstTouch < 0) {
            s->firstTouch = static_cast<long>(i);
            s->readFirst = data[i].kind == 'L';
        }
        s->written = s->written || data[i].kind != 'L';
    }
    // Written natively but never touched under valgrind: as if written first.
    long after = static_cast<long>(data.size());
    for (Section& s : sections) {
        if (s.written && s.firstTouch < 0) {
            s.firstTouch = after++;
        }
    }

    std::vector<std::string> order;
    const auto emit = [&](const Section& s) {
        const std::string name = nameOf(s);
        if (!name.empty()) {
            order.push_back(name);
        }
    };
    for (const Section* s : code) {
        emit(*s);
    }
    // The groups of one output section, each in the order of first touch.
    const auto byTouch = [](const Section* a, const Section* b) {
        return a->firstTouch < b->firstTouch;
    };
    const auto bySize = [](const Section* a, const Section* b) { return a->size < b->size; };
    const auto group = [&](const std::string& output, auto&& belongs, auto&& before) {
        std::vector<const Section*> members;
        for (const Section& s : sections) {
            if (s.output == output && belongs(s)) {
                members.push_back(&s);
            }
        }
        std::stable_sort(members.begin(), members.end(), before);
        for (const Section* s : members) {
            emit(*s);
        }
        return members;
    };
    // How far a group's sections reach, laid out from at.
    const auto extent = [](const std::vector<const Section*>& members, std::uint64_t at) {
        for (const Section* s : members) {
            at = alignTo(at, s->align) + s->size;
        }
        return at;
    };
    const auto untouched = [](const Section& s) { return s.firstTouch < 0; };
    const auto readFirst = [](const Section& s) { return s.readFirst; };
    const auto writtenFirst = [](const Section& s) { return s.firstTouch >= 0 && !s.readFirst; };
    const auto readThenWritten = [](const Section& s) { return s.readFirst && s.written; };
    const auto onlyRead = [](const Section& s) { return s.readFirst && !s.written; };
    group(".data.rel.ro", writtenFirst, byTouch);
    group(".data.rel.ro", readThenWritten, bySize);
    group(".data.rel.ro", onlyRead, byTouch);
    group(".data", untouched, byTouch);
    const auto dataWritten = group(".data", writtenFirst, byTouch);
    const auto dataRead = group(".data", readFirst, byTouch);
    const auto bssRead = group(".bss", readFirst, byTouch);
    const auto bssWritten = group(".bss", writtenFirst, byTouch);
    const auto small = [](const Section& s) { return s.firstTouch >= 0 && s.size < page; };
    for (const char* readOnly : {".rodata", ".gcc_except_table", ".eh_frame"}) {
        group(readOnly, small, byTouch);
    }

    // Where .data should end in its page. With the data touched starting s
    // bytes into a page, .data ends at dataEnd; .bss begins after the C
    // library's list of pointers to free, which the layout script puts between
    // the two, aligned as its strictest section is; what .bss reads first ends
    // at bssReadEnd, and the whole at end. Of the offsets s that span the
    // fewest pages, the best also keep what is read first on the page where
    // .data ends, the one that costs nothing.
    std::uint64_t bssAlign = 1;
    std::uint64_t between = 0;
    for (const Section& s : sections) {
        if (s.output == ".bss") {
            bssAlign = std::max(bssAlign, s.align);
        } else if (s.output == "__libc_freeres_ptrs") {
            between = alignTo(between, s.align) + s.size;
        }
    }
    struct Layout {
        std::uint64_t pages;  // the pages the touched data spans
        bool readOnFreePage;  // what is read first all on the page .data ends on
        std::uint64_t dataEnd;
    };
    const auto layout = [&](std::uint64_t s) {
        const std::uint64_t dataReadStart = extent(dataWritten, s);
        const std::uint64_t dataEnd = extent(dataRead, dataReadStart);
        const std::uint64_t bssReadEnd = extent(bssRead, alignTo(dataEnd + between, bssAlign));
        const std::uint64_t end = extent(bssWritten, bssReadEnd);
        const std::uint64_t freePage = dataEnd / page;
        return Layout{(end + page - 1) / page,
                      dataReadStart / page == freePage && (bssReadEnd - 1) / page == freePage,
                      dataEnd};
    };
    Layout best = layout(0);
    for (std::uint64_t s = 32; s < page; s += 32) {
        const Layout l = layout(s);
        if (l.pages < best.pages
            || (l.pages == best.pages && l.readOnFreePage && !best.readOnFreePage)) {
            best = l;
        }
    }

    std::ifstream templ(argv[4]);
    std::ofstream script(argv[5]);
    if (!templ || !script) {
        std::fprintf(stderr, "first_touch: cannot write %s from %s\n", argv[5], argv[4]);
        return 1;
    }
    char offset[16];
    std::snprintf(offset, sizeof offset, "0x%llx",
                  static_cast<unsigned long long>(best.dataEnd % page));
    const std::string marker = "@DATA_END@";
    std::string text;
    while (std::getline(templ, text)) {
        for (std::size_t at; (at = text.find(marker)) != std::string::npos;) {
            text.replace(at, marker.size(), offset);
        }
        script << text << '\n';
    }

    for (const std::string& name : order) {
        std::cout << name << '\n';
    }
    return 0;
}
