// Linked exactly as zeroes is (its start files, order and layout), this shows
// that exceptions still unwind in that link: one thrown through several
// frames, and one thrown by a stream, must both be caught. Where the unwinder
// cannot find the unwind tables, the first throw ends the run by abort().

#include <fstream>
#include <ios>
#include <stdexcept>

namespace {

void descend(int depth)
{
    static volatile int frames = 0;  // keeps the compiler from folding the frames into one
    if (depth == 0) {
        throw std::runtime_error("from the deepest frame");
    }
    descend(depth - 1);
    frames = frames + 1;
}

}  // namespace

int main(int argc, char** /*argv*/)
{
    int caught = 0;
    try {
        descend(argc + 4);
    } catch (const std::runtime_error&) {
        ++caught;
    }
    std::ifstream missing;
    missing.exceptions(std::ios::failbit);
    try {
        missing.open("/nonexistent/zeroes-unwinds");
    } catch (const std::ios_base::failure&) {
        ++caught;
    }
    return caught == 2 ? 0 : 1;
}
