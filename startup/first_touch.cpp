// Writes the symbol-ordering file for lld from one run of a program: each input
// section the run touches, named by a symbol it holds, in the order that packs
// what start-up touches into the fewest pages, and so the fewest page faults;
// and the layout script that goes with it.
//
//   first_touch MAP CODE_TRACE DATA_TRACE DISPATCH LEVELS TEMPLATE SCRIPT
//                                                     (the order on stdout)
//
// MAP is lld's link map of the program (-Map, with --no-demangle). The traces
// are in the format of valgrind's lackey: "I  addr,size" for code, " L", " S"
// and " M" for data. The code and the stores of CODE_TRACE come from a native
// run (step_trace) or, for another architecture, from a run under its emulator
// (qemu_trace); the loads and stores of DATA_TRACE, in the order they
// happened, from lackey, and for another architecture DATA_TRACE is empty (no
// loads are traced there, and the stores come with CODE_TRACE). DISPATCH is
// the C library's table of the functions it dispatches by CPU
// (startup/dispatch-table): a line each, the function and
// every variant it may pick. LEVELS names the CPU levels of the target, best
// first (cmake/layouts/cpu-levels, the target's rows without their first column): a
// line each, the level, its features, and the input sections that hold the
// variants its CPUs pick.
//
// The code comes first: what the run executed, in the order it first ran,
// except the variants of the functions the C library dispatches by CPU. Of
// those the run shows only the ones this machine's CPU picks; a CPU of another
// level picks others. So every variant of each function the run called follows
// (and of each function whose variants share a section with those), grouped by
// the level it serves, best first, so that the ones any one CPU picks
// lie together. The hot code ends with the section whose untouched tail is
// longest (the run touches only the start of the 27 KiB of the C library's
// simple character conversions): the groups that fit go before it in the last
// 64 KiB window the hot code touches, the kernel's fault-around unit, so that
// they cost no fault of their own; the rest after it.
//
// Then the data, by output section, in groups:
//   .data.rel.ro  written first, in the order of first touch; read first and
//                 written later, smallest first; only read, in the order of
//                 first touch. The written pages are the fewest, and the first
//                 thing start-up does there is write, so each costs one fault,
//                 not two. Each section of the second group is written, so one
//                 that reaches a page the first has not written costs a fault
//                 of its own: the smallest go first, the most of them on that
//                 page, and the largest (the C library's 4 KiB of tunables,
//                 of which start-up writes a few) last, reaching past it.
//   .data         untouched, by object; written first; read first (each touched
//                 group packed to leave the fewest alignment gaps). The last
//                 page of .data is also the first of .bss, which the kernel
//                 writes at exec when it clears the tail of the file's last
//                 page: whatever lies there costs nothing, so what is read
//                 first goes there.
//   .bss          read first; written first (each packed); untouched (not listed).
//   .rodata and the other read-only data: touched and smaller than a page, in
//                 the order of first touch. Larger ones (tables touched in
//                 part) stay where they are, so that the strings, which lld
//                 merges into sections of its own that no symbol names, stay
//                 in the same window.
//
// TEMPLATE is the layout script with marks:
//   @DATA_START@  where .data starts in its page: the offset with which the
//                 data start-up touches spans the fewest pages, one of them the
//                 page where .data ends, which the kernel writes at exec;
//   @VARIANT_DATA@
//                 the read-only data of the variants' objects, which hold no
//                 symbol the order could name, as input section descriptions
//                 in the order of the variants' groups;
//   @IF name...@ ... @ENDIF@
//                 lines kept only where the link has an input section of each
//                 name, so that the script names nothing the toolchain lacks,
//                 or, for the name of a mark (VARIANT_DATA), where it is not
//                 empty; a name with a leading ! where the link lacks it.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr std::uint64_t page = 4096;
// What one fault on code maps of the pages the page cache holds: the kernel's
// fault-around, 64 KiB by default.
constexpr std::uint64_t window = 0x10000;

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
    std::string file;                  // the object it comes from, "libc.a(strlen-avx2.o)"
    std::vector<std::string> symbols;  // the symbols it holds, in address order
    // What the runs did to it.
    long firstTouch = -1;       // index in its trace of the first access, -1 if none
    std::uint64_t lastRun = 0;  // the address of the last instruction run in it, if code
    bool readFirst = false;
    bool written = false;
};

// The input sections of the map, in address order; outputs gets where each
// output section starts.
std::vector<Section> readMap(std::istream& in, std::map<std::string, std::uint64_t>& outputs)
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
            outputs.emplace(output, std::stoull(m[1], nullptr, 16));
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
            const std::string path = input.substr(0, static_cast<std::size_t>(n.position(0)));
            s.file = path.substr(path.find_last_of('/') + 1);
            sections.push_back(s);
        } else if (indent == 17 && !sections.empty()) {
            sections.back().symbols.push_back(m[5]);
        }
    }
    // Stable: sections that start at the same address (empty ones ahead of the
    // one that follows them) keep the order of the map.
    std::stable_sort(sections.begin(), sections.end(),
                     [](const Section& a, const Section& b) { return a.start < b.start; });
    return sections;
}

// An order of sections that does not depend on their addresses, and so not on
// the layout of the link they were read from: by object, name and symbols.
bool before(const Section& a, const Section& b)
{
    return std::tie(a.file, a.name, a.symbols, a.size)
           < std::tie(b.file, b.name, b.symbols, b.size);
}

// The section that holds the byte at address. An empty section holds none,
// even where it starts at that address: the one that starts there too does.
Section* find(std::vector<Section>& sections, std::uint64_t address)
{
    auto it = std::upper_bound(sections.begin(), sections.end(), address,
                               [](std::uint64_t a, const Section& s) { return a < s.start; });
    while (it != sections.begin()) {
        --it;
        if (it->size == 0) {
            continue;
        }
        return address < it->start + it->size ? &*it : nullptr;
    }
    return nullptr;
}

struct Access {
    char kind;  // 'I' for code, 'L', 'S' or 'M' for data
    std::uint64_t address;
    std::uint64_t size;
};

std::vector<Access> readTrace(const char* path)
{
    std::vector<Access> accesses;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const bool code = line.compare(0, 3, "I  ") == 0;
        if (code
            || (line.size() > 3 && line[0] == ' ' && line[2] == ' '
                && (line[1] == 'L' || line[1] == 'S' || line[1] == 'M'))) {
            char* end = nullptr;
            const std::uint64_t address = std::strtoull(line.c_str() + 3, &end, 16);
            const std::uint64_t size = *end == ',' ? std::strtoull(end + 1, nullptr, 10) : 1;
            accesses.push_back({code ? 'I' : line[1], address, std::max<std::uint64_t>(size, 1)});
        }
    }
    return accesses;
}

bool isCode(const std::string& output)
{
    return output == ".text" || output == ".init" || output == ".fini"
           || output == "__libc_freeres_fn";
}

// Marks the code the native run executed and the bytes it wrote; returns the
// code sections in the order they first ran.
std::vector<Section*> applyNativeTrace(std::vector<Section>& sections, const char* codeTrace)
{
    std::vector<Section*> code;
    const std::vector<Access> native = readTrace(codeTrace);
    for (std::size_t i = 0; i < native.size(); ++i) {
        Section* s = find(sections, native[i].address);
        if (s == nullptr) {
            continue;
        }
        if (native[i].kind == 'I' && isCode(s->output)) {
            if (s->firstTouch < 0) {
                s->firstTouch = static_cast<long>(i);
                code.push_back(s);
            }
            s->lastRun = std::max(s->lastRun, native[i].address);
        } else if (native[i].kind == 'S') {
            // A run of written bytes may cover several sections.
            for (Section* t = s; t != sections.data() + sections.size()
                                 && t->start < native[i].address + native[i].size;
                 ++t) {
                t->written = t->written || t->size != 0;
            }
        }
    }
    return code;
}

// Marks what the traces show of each section; returns the code sections in
// the order they first ran.
std::vector<Section*> applyTraces(std::vector<Section>& sections, const char* codeTrace,
                                  const char* dataTrace)
{
    std::vector<Section*> code = applyNativeTrace(sections, codeTrace);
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
    // Written natively but never touched under valgrind: as if written first,
    // in an order that does not depend on where the link put them.
    std::vector<Section*> untraced;
    for (Section& s : sections) {
        if (s.written && s.firstTouch < 0) {
            untraced.push_back(&s);
        }
    }
    std::sort(untraced.begin(), untraced.end(),
              [](const Section* a, const Section* b) { return before(*a, *b); });
    long after = static_cast<long>(data.size());
    for (Section* s : untraced) {
        s->firstTouch = after++;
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

// A variant of a function the C library dispatches by CPU.
struct Variant {
    std::string function;
    std::set<std::string> callers;  // the objects that call it by name, "libc.a(dl-support.o)"
};
using Dispatch = std::map<std::string, Variant>;  // by the variant's name

Dispatch readDispatch(std::istream& in)
{
    Dispatch variants;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name;
        Variant v;
        if (words >> name >> v.function) {
            for (std::string caller; words >> caller;) {
                v.callers.insert(caller);
            }
            variants.emplace(name, v);
        }
    }
    return variants;
}

struct Level {
    std::string name;
    std::vector<std::string> sections;  // the input sections that hold its variants
};

std::vector<Level> readLevels(std::istream& in)
{
    std::vector<Level> levels;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        Level level;
        std::string features;
        if (words >> level.name >> features) {
            for (std::string name; words >> name;) {
                level.sections.push_back(name);
            }
            levels.push_back(level);
        }
    }
    return levels;
}

// The dispatched functions a section holds variants of.
std::set<std::string> dispatchedIn(const Section& s, const Dispatch& variants)
{
    std::set<std::string> functions;
    for (const std::string& symbol : s.symbols) {
        if (const auto it = variants.find(symbol); it != variants.end()) {
            functions.insert(it->second.function);
        }
    }
    return functions;
}

// Whether an object of the link calls a variant the section holds by its own
// name: then it runs where that object runs, whatever the CPU.
bool calledByName(const Section& s, const Dispatch& variants, const std::set<std::string>& objects)
{
    return std::any_of(s.symbols.begin(), s.symbols.end(), [&](const std::string& symbol) {
        const auto it = variants.find(symbol);
        return it != variants.end()
               && std::any_of(it->second.callers.begin(), it->second.callers.end(),
                              [&](const std::string& c) { return objects.count(c) != 0; });
    });
}

// Every section that holds a variant of one of the functions, grouped by the
// level it serves, a group for each level and a last one for the sections no
// level names; in each, by the order in which the level names its section,
// then by object: an order that depends on the C library alone.
std::vector<Group> variantsByLevel(const std::vector<Section>& sections,
                                   const std::set<std::string>& functions, const Group& hot,
                                   const Dispatch& variants, const std::vector<Level>& levels)
{
    struct Ranked {
        std::size_t level;
        std::size_t name;
        const Section* section;
    };
    std::vector<Ranked> ranked;
    for (const Section& s : sections) {
        const std::set<std::string> in = dispatchedIn(s, variants);
        if (!isCode(s.output) || std::find(hot.begin(), hot.end(), &s) != hot.end()
            || std::none_of(in.begin(), in.end(),
                            [&](const std::string& f) { return functions.count(f) != 0; })) {
            continue;
        }
        Ranked r{levels.size(), 0, &s};
        for (std::size_t l = 0; l < levels.size() && r.level == levels.size(); ++l) {
            const std::vector<std::string>& names = levels[l].sections;
            if (const auto at = std::find(names.begin(), names.end(), s.name); at != names.end()) {
                r.level = l;
                r.name = static_cast<std::size_t>(at - names.begin());
            }
        }
        ranked.push_back(r);
    }
    std::sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        return std::tie(a.level, a.name, a.section->file, a.section->name)
               < std::tie(b.level, b.name, b.section->file, b.section->name);
    });
    std::vector<Group> out(levels.size() + 1);
    for (const Ranked& r : ranked) {
        out[r.level].push_back(r.section);
    }
    return out;
}

// No instruction is longer.
constexpr std::uint64_t longestInstruction = 16;

// The bytes of a section of the hot code after the last instruction the run
// ran in it.
std::uint64_t untouchedTail(const Section& s)
{
    const std::uint64_t end = s.start + s.size;
    return s.output == ".text" ? end - std::min(end, s.lastRun + longestInstruction) : 0;
}

struct Code {
    Group order;
    Group variants;  // the sections of the variants, by level
};

// Adds to the functions called those whose variants share a code section with
// one of theirs (memcpy's and memmove's, on arm64): placing such a section
// places variants of both, so every variant of each follows.
void addSharingSections(std::set<std::string>& called, const std::vector<Section>& sections,
                        const Dispatch& dispatch)
{
    const auto isCalled = [&called](const std::string& f) { return called.count(f) != 0; };
    for (bool grew = true; grew;) {
        grew = false;
        for (const Section& s : sections) {
            const std::set<std::string> in = dispatchedIn(s, dispatch);
            if (!isCode(s.output) || std::none_of(in.begin(), in.end(), isCalled)) {
                continue;
            }
            for (const std::string& f : in) {
                grew = called.insert(f).second || grew;
            }
        }
    }
}

// The code in order: what the run executed, in the order it first ran, but the
// variants of the functions dispatched by CPU (other than those called by
// name, which run on every CPU) and the section with the longest untouched
// tail; then the variants of every function the run called, by level, those
// that fit before that tail section in the window where the hot code ends,
// then it, then the others. .text starts at textStart.
Code codeOrder(const std::vector<Section>& sections, const std::vector<Section*>& ran,
               const Dispatch& dispatch, const std::vector<Level>& levels, std::uint64_t textStart)
{
    std::set<std::string> objects;
    for (const Section& s : sections) {
        objects.insert(s.file);
    }
    std::set<std::string> called;
    Group hot;
    for (const Section* s : ran) {
        const std::set<std::string> functions = dispatchedIn(*s, dispatch);
        called.insert(functions.begin(), functions.end());
        if (functions.empty() || calledByName(*s, dispatch, objects)) {
            hot.push_back(s);
        }
    }
    addSharingSections(called, sections, dispatch);
    const std::vector<Group> byLevel = variantsByLevel(sections, called, hot, dispatch, levels);
    Group variants;
    for (const Group& g : byLevel) {
        variants.insert(variants.end(), g.begin(), g.end());
    }
    if (hot.empty()) {
        return {variants, variants};
    }
    const auto tailAt =
        std::max_element(hot.begin(), hot.end(), [](const Section* a, const Section* b) {
            return untouchedTail(*a) < untouchedTail(*b);
        });
    if (untouchedTail(**tailAt) == 0) {
        Group out = hot;
        out.insert(out.end(), variants.begin(), variants.end());
        return {out, variants};
    }
    const Section* tail = *tailAt;
    hot.erase(tailAt);

    std::uint64_t at = textStart;
    for (const Section* s : hot) {
        if (s->output == ".text") {
            at = alignTo(at, s->align) + s->size;
        }
    }
    const std::uint64_t hotEnd = at;
    const std::uint64_t windowEnd = alignTo(hotEnd, window);
    const std::uint64_t tailHead = tail->size - untouchedTail(*tail);
    Group before;
    Group after;
    for (const Section* v : variants) {
        const std::uint64_t end = alignTo(at, v->align) + v->size;
        if (alignTo(end, tail->align) + tailHead <= windowEnd) {
            before.push_back(v);
            at = end;
        } else {
            after.push_back(v);
        }
    }
    std::fprintf(stderr,
                 "first_touch: the code the run executed ends 0x%llx into a window, before %s;"
                 " the variants of the %zu functions it called that the C library dispatches by CPU"
                 " follow, of which %zu sections fit before it, %zu after:",
                 static_cast<unsigned long long>(hotEnd % window), tail->file.c_str(),
                 called.size(), before.size(), after.size());
    for (std::size_t l = 0; l < byLevel.size(); ++l) {
        std::uint64_t bytes = 0;
        std::size_t late = 0;
        for (const Section* v : byLevel[l]) {
            bytes += v->size;
            late += static_cast<std::size_t>(std::count(after.begin(), after.end(), v));
        }
        if (!byLevel[l].empty()) {
            std::fprintf(stderr, " %s %llu bytes, %zu of %zu after;",
                         l < levels.size() ? levels[l].name.c_str() : "others",
                         static_cast<unsigned long long>(bytes), late, byLevel[l].size());
        }
    }
    std::fputc('\n', stderr);
    Group out = hot;
    out.insert(out.end(), before.begin(), before.end());
    out.push_back(tail);
    out.insert(out.end(), after.begin(), after.end());
    return {out, variants};
}

// The read-only data of the variants' objects (the tables of some string
// functions), as the layout script names them: they hold no symbol that the
// order could name. "*libc.a:strcmp-sse2.o(.rodata)". In the order of the
// variants, by level, and each object's by name, so that the tables a CPU of
// one level reads lie together, as its code does, wherever the link put them.
std::string variantData(const std::vector<Section>& sections, const Group& variants)
{
    std::map<std::string, std::set<std::string>> data;  // by object, its sections' names
    for (const Section& s : sections) {
        if (s.output == ".rodata" || s.output.compare(0, 8, ".rodata.") == 0) {
            data[s.file].insert(s.name);
        }
    }
    std::set<std::string> listed;
    std::string patterns;
    for (const Section* v : variants) {
        const std::string& file = v->file;
        const std::size_t open = file.find('(');
        const auto it = data.find(file);
        if (it == data.end() || open == std::string::npos || file.back() != ')'
            || !listed.insert(file).second) {
            continue;
        }
        for (const std::string& name : it->second) {
            patterns += (patterns.empty() ? "*" : " *") + file.substr(0, open) + ':'
                        + file.substr(open + 1, file.size() - open - 2) + '(' + name + ')';
        }
    }
    return patterns;
}

// The groups of the order, in the order they are listed; the data's groups
// are named for where .data starts.
struct Order {
    Group code;
    std::vector<Group> listed;
    Group dataUntouched, dataWritten, dataRead, bssRead, bssWritten;
};

Order order(const std::vector<Section>& sections, Group code)
{
    Order o;
    o.code = std::move(code);
    // The sections of one output section that belong to a group, in the order
    // arrange puts them in, listed next.
    const auto group = [&](const std::string& output, auto&& belongs, auto&& arrange) {
        Group members;
        for (const Section& s : sections) {
            if (s.output == output && belongs(s)) {
                members.push_back(&s);
            }
        }
        // Ties are then broken the same way whatever the layout of the link.
        std::sort(members.begin(), members.end(),
                  [](const Section* a, const Section* b) { return before(*a, *b); });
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

// Whether an @IF's names hold: each a section the link has or a mark that is
// not empty, or, with a leading !, one the link lacks or an empty mark.
bool holds(const std::string& condition, const std::set<std::string>& names,
           const std::map<std::string, std::string>& marks)
{
    std::istringstream words(condition);
    for (std::string word; words >> word;) {
        const bool lacks = word[0] == '!';
        const std::string name = lacks ? word.substr(1) : word;
        const auto mark = marks.find(name);
        const bool has = mark != marks.end() ? !mark->second.empty() : names.count(name) != 0;
        if (has == lacks) {
            return false;
        }
    }
    return true;
}

// The template with its marks filled in: the script for this link.
bool writeScript(const char* templatePath, const char* scriptPath,
                 const std::vector<Section>& sections, std::uint64_t start,
                 const std::string& variantData)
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
    std::ostringstream offset;
    offset << "0x" << std::hex << start;
    const std::map<std::string, std::string> marks{{"DATA_START", offset.str()},
                                                   {"VARIANT_DATA", variantData}};
    static const std::regex condition(R"(^@IF (.+)@$)");
    bool keeping = true;
    std::string text;
    while (std::getline(templ, text)) {
        if (std::smatch m; std::regex_match(text, m, condition)) {
            keeping = holds(m[1], names, marks);
            continue;
        }
        if (text == "@ENDIF@") {
            keeping = true;
            continue;
        }
        for (const auto& [name, value] : marks) {
            const std::string marker = '@' + name + '@';
            for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker)) {
                text.replace(at, marker.size(), value);
            }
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

int run(int argc, char** argv)
{
    if (argc != 8) {
        std::fputs("usage: first_touch MAP CODE_TRACE DATA_TRACE DISPATCH LEVELS TEMPLATE SCRIPT\n",
                   stderr);
        return 2;
    }
    std::ifstream mapFile(argv[1]);
    std::ifstream dispatchFile(argv[4]);
    std::ifstream levelsFile(argv[5]);
    for (const auto& [file, path] :
         {std::pair{&mapFile, argv[1]}, {&dispatchFile, argv[4]}, {&levelsFile, argv[5]}}) {
        if (!*file) {
            std::fprintf(stderr, "first_touch: cannot read %s\n", path);
            return 1;
        }
    }
    std::map<std::string, std::uint64_t> outputs;
    std::vector<Section> sections = readMap(mapFile, outputs);
    const std::vector<Section*> ran = applyTraces(sections, argv[2], argv[3]);
    const Code code = codeOrder(sections, ran, readDispatch(dispatchFile), readLevels(levelsFile),
                                outputs[".text"]);
    const Order o = order(sections, code.order);
    if (!writeScript(argv[6], argv[7], sections, dataStart(sections, o),
                     variantData(sections, code.variants))) {
        return 1;
    }
    printOrder(sections, o);
    return 0;
}

}  // namespace

// What the tool throws ends it with its message and a failure, not an abort.
int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "first_touch: %s\n", e.what());
        return 1;
    }
}
