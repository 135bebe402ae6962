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
//   .data         untouched; written first; read first (each touched group
//                 packed to leave the fewest alignment gaps). The last page of .data
//                 is also the first of .bss, which the kernel writes at exec
//                 when it clears the tail of the file's last page: whatever
//                 lies there costs nothing, so what is read first goes there.
//   .bss          read first; written first (packed); untouched (not listed).
//   .rodata and the other read-only data: touched and smaller than a page, in
//                 order. Larger ones (tables touched in part) stay where they
//                 are, so that the strings, which lld merges into sections of
//                 its own that no symbol names, stay in the same window.
//
// TEMPLATE is the layout script with two kinds of mark:
//   @DATA_START@  where .data starts in its page: the offset with which the
//                 data start-up touches spans the fewest pages, one of them the
//                 page where .data ends, which the kernel writes at exec;
//   @IF name@ ... @ENDIF@
//                 lines kept only where the link has an input section of that
//                 name, so that the script names nothing the toolchain lacks.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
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
    std::string name;                  // its own name, as the linker script matches it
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
    static const std::regex inputName(R"(:\(([^()]*)\)$)");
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
            // An input section, "file:(name)"; not a command of the script, such as padding.
            const std::string input = m[5];
            std::smatch n;
            if (!std::regex_search(input, n, inputName)) {
                continue;
            }
            Section s;
            s.start = std::stoull(m[1], nullptr, 16);
            s.size = std::stoull(m[2], nullptr, 16);
            s.align = std::max<std::uint64_t>(std::stoull(m[3]), 1);
            s.output = output;
            s.name = n[1];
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

// Marks what the traces show of each section; returns the code sections in
// the order they first ran.
std::vector<Section*> applyTraces(std::vector<Section>& sections, const char* codeTrace,
                                  const char* dataTrace)
{
    std::vector<Section*> code;
    const std::vector<Access> native = readTrace(codeTrace);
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
    const std::vector<Access> data = readTrace(dataTrace);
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
    return code;
}

using Group = std::vector<const Section*>;

// The same sections in the order that leaves the fewest alignment gaps, laid
// out from a place aligned as strictly as any of them: at each place, of the
// sections that need no padding there, the most strictly aligned and then the
// largest; where every one needs some, the one that needs least.
Group packed(Group left)
{
    Group out;
    std::uint64_t at = 0;
    while (!left.empty()) {
        const auto cost = [at](const Section* s) { return alignTo(at, s->align) - at; };
        const auto best =
            std::min_element(left.begin(), left.end(), [&](const Section* a, const Section* b) {
                if (cost(a) != cost(b)) {
                    return cost(a) < cost(b);
                }
                return a->align != b->align ? a->align > b->align : a->size > b->size;
            });
        at = alignTo(at, (*best)->align) + (*best)->size;
        out.push_back(*best);
        left.erase(best);
    }
    return out;
}

// How far a group's sections reach, laid out from at.
std::uint64_t extent(const Group& members, std::uint64_t at)
{
    for (const Section* s : members) {
        at = alignTo(at, s->align) + s->size;
    }
    return at;
}

// The groups of the order, in the order they are listed; the data's groups
// are named for where .data starts.
struct Order {
    Group code;
    std::vector<Group> listed;
    Group dataUntouched, dataWritten, dataRead, bssRead, bssWritten;
};

Order order(const std::vector<Section>& sections, const std::vector<Section*>& code)
{
    Order o;
    o.code.assign(code.begin(), code.end());
    // The sections of one output section that belong to a group, in the order
    // arrange puts them in, listed next.
    const auto group = [&](const std::string& output, auto&& belongs, auto&& arrange) {
        Group members;
        for (const Section& s : sections) {
            if (s.output == output && belongs(s)) {
                members.push_back(&s);
            }
        }
        o.listed.push_back(arrange(std::move(members)));
        return o.listed.back();
    };
    const auto sortedBy = [](auto before) {
        return [before](Group members) {
            std::stable_sort(members.begin(), members.end(), before);
            return members;
        };
    };
    const auto byTouch = [](const Section* a, const Section* b) {
        return a->firstTouch < b->firstTouch;
    };
    const auto bySize = [](const Section* a, const Section* b) { return a->size < b->size; };
    const auto untouched = [](const Section& s) { return s.firstTouch < 0; };
    const auto readFirst = [](const Section& s) { return s.readFirst; };
    const auto writtenFirst = [](const Section& s) { return s.firstTouch >= 0 && !s.readFirst; };
    const auto readThenWritten = [](const Section& s) { return s.readFirst && s.written; };
    const auto onlyRead = [](const Section& s) { return s.readFirst && !s.written; };
    const auto small = [](const Section& s) { return s.firstTouch >= 0 && s.size < page; };
    group(".data.rel.ro", writtenFirst, sortedBy(byTouch));
    group(".data.rel.ro", readThenWritten, sortedBy(bySize));
    group(".data.rel.ro", onlyRead, sortedBy(byTouch));
    // Within a run of touched data only the run's length counts, so those are packed.
    o.dataUntouched = group(".data", untouched, sortedBy(byTouch));
    o.dataWritten = group(".data", writtenFirst, packed);
    o.dataRead = group(".data", readFirst, packed);
    o.bssRead = group(".bss", readFirst, packed);
    o.bssWritten = group(".bss", writtenFirst, packed);
    for (const char* readOnly : {".rodata", "rodata.cst32", ".gcc_except_table", ".eh_frame"}) {
        group(readOnly, small, sortedBy(byTouch));
    }
    return o;
}

// Where .data should start in its page. Starting at start, .data ends at
// dataEnd; .bss begins after what the layout script puts between the two,
// aligned as its strictest section is; what .bss reads first ends at
// bssReadEnd, and the whole at end. Of the starts that span the fewest pages
// with the touched data, the best also keep what is read first on the page
// where .data ends, the one that costs nothing.
std::uint64_t dataStart(const std::vector<Section>& sections, const Order& o)
{
    std::uint64_t dataAlign = 1;
    std::uint64_t bssAlign = 1;
    std::uint64_t between = 0;
    for (const Section& s : sections) {
        if (s.output == ".data") {
            dataAlign = std::max(dataAlign, s.align);
        } else if (s.output == ".bss") {
            bssAlign = std::max(bssAlign, s.align);
        } else if (s.output == "__libc_freeres_ptrs") {
            between = alignTo(between, s.align) + s.size;
        }
    }
    struct Layout {
        std::uint64_t pages;  // the pages the touched data spans, counted from .data's page
        bool readOnFreePage;  // what is read first all on the page .data ends on
        std::uint64_t start;
    };
    const auto layout = [&](std::uint64_t start) {
        const std::uint64_t touchedFrom = extent(o.dataUntouched, start);
        const std::uint64_t dataReadStart = extent(o.dataWritten, touchedFrom);
        const std::uint64_t dataEnd = extent(o.dataRead, dataReadStart);
        const std::uint64_t bssReadEnd = extent(o.bssRead, alignTo(dataEnd + between, bssAlign));
        const std::uint64_t end = extent(o.bssWritten, bssReadEnd);
        const std::uint64_t freePage = dataEnd / page;
        return Layout{(end + page - 1) / page - touchedFrom / page,
                      dataReadStart / page == freePage && (bssReadEnd - 1) / page == freePage,
                      start};
    };
    // Of the best starts, the middle one, so that a little more or less data
    // keeps the layout among them.
    const auto better = [](const Layout& a, const Layout& b) {
        return a.pages != b.pages ? a.pages < b.pages : a.readOnFreePage && !b.readOnFreePage;
    };
    Layout best = layout(0);
    std::vector<std::uint64_t> starts{0};
    for (std::uint64_t start = dataAlign; start < page; start += dataAlign) {
        const Layout l = layout(start);
        if (better(l, best)) {
            best = l;
            starts.clear();
        }
        if (!better(best, l)) {
            starts.push_back(start);
        }
    }
    best.start = starts[starts.size() / 2];
    std::fprintf(stderr,
                 "first_touch: .data starts 0x%llx into its page (of %zu starts as good);"
                 " the data start-up touches there spans %llu pages%s\n",
                 static_cast<unsigned long long>(best.start), starts.size(),
                 static_cast<unsigned long long>(best.pages),
                 best.readOnFreePage ? ", what it reads first on the one the kernel writes" : "");
    return best.start;
}

// The template with its marks filled in: the script for this link.
bool writeScript(const char* templatePath, const char* scriptPath,
                 const std::vector<Section>& sections, std::uint64_t start)
{
    std::ifstream templ(templatePath);
    std::ofstream script(scriptPath);
    if (!templ || !script) {
        std::fprintf(stderr, "first_touch: cannot write %s from %s\n", scriptPath, templatePath);
        return false;
    }
    std::set<std::string> names;
    for (const Section& s : sections) {
        names.insert(s.name);
    }
    char offset[16];
    std::snprintf(offset, sizeof offset, "0x%llx", static_cast<unsigned long long>(start));
    static const std::regex condition(R"(^@IF (\S+)@$)");
    const std::string marker = "@DATA_START@";
    bool keeping = true;
    std::string text;
    while (std::getline(templ, text)) {
        if (std::smatch m; std::regex_match(text, m, condition)) {
            keeping = names.count(m[1]) != 0;
            continue;
        }
        if (text == "@ENDIF@") {
            keeping = true;
            continue;
        }
        for (std::size_t at; (at = text.find(marker)) != std::string::npos;) {
            text.replace(at, marker.size(), offset);
        }
        if (keeping) {
            script << text << '\n';
        }
    }
    return static_cast<bool>(script);
}

// Each section is named by a symbol that no other section has, so that the
// order moves it alone; a section with no such symbol is left out.
void printOrder(const std::vector<Section>& sections, const Order& o)
{
    std::map<std::string, int> uses;
    for (const Section& s : sections) {
        for (const std::string& name : s.symbols) {
            ++uses[name];
        }
    }
    const auto emit = [&uses](const Group& members) {
        for (const Section* s : members) {
            const auto unique =
                std::find_if(s->symbols.begin(), s->symbols.end(),
                             [&uses](const std::string& n) { return uses[n] == 1; });
            if (unique != s->symbols.end()) {
                std::cout << *unique << '\n';
            }
        }
    };
    emit(o.code);
    for (const Group& g : o.listed) {
        emit(g);
    }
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
    const std::vector<Section*> code = applyTraces(sections, argv[2], argv[3]);
    const Order o = order(sections, code);
    if (!writeScript(argv[4], argv[5], sections, dataStart(sections, o))) {
        return 1;
    }
    printOrder(sections, o);
    return 0;
}
