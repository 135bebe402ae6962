#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string_view>
#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

// The scan test (tests/zeroes_test.cpp) finds the loops, the comparison with
// zero and the failure branch below by their text, and knows the table's
// 2x3x4 shape: keep them recognisable when changing them.
// It drives the debugger by the names grid and zeroCount: keep those too.
int main()
{
    const std::int32_t grid[2][3][4] = {
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}},
        {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}},
    };
    std::int32_t zeroCount = 0;

    for (std::int32_t i = 0; i < 2; ++i) {
        for (std::int32_t j = 0; j < 3; ++j) {
            for (std::int32_t k = 0; k < 4; ++k) {
                if (grid[i][j][k] == 0) {
                    ++zeroCount;
                }
            }
        }
    }

    std::cout << "zeroes = " << zeroCount;

    // A report lost to a full disk, a closed descriptor or a broken pipe
    // must not end in success, so flush now while the status can still say so.
    std::cout.flush();
    bool failed = !std::cout;
#if __has_include(<unistd.h>)
    // Some file systems report a failed write only when the file is closed.
    // Nothing is written after this, so the flush at exit has nothing to do.
    if (!failed) {
        failed = ::close(STDOUT_FILENO) != 0;
    }
#endif
    if (failed) {
        const int err = errno;
        // Composed in automatic storage, because the heap may be what ran out,
        // and cut short rather than lost if the reason is long.
        std::array<char, 128> line{};
        std::size_t length = 0;
        const auto append = [&](std::string_view text) {
            length += text.copy(&line[length], std::min(text.size(), line.size() - 1 - length));
        };
        append("zeroes: write error");
        if (err != 0) {
            append(": ");
            append(std::strerror(err));
        }
        line[length++] = '\n';
        // In one piece, so that the lines of runs sharing a standard error stay whole.
        std::cerr << std::string_view(line.data(), length);
        return 1;
    }
    return 0;
}
