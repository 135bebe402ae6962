#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#if __has_include(<unistd.h>)
#include <unistd.h>
#endif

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

    errno = 0;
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
        std::string line = "zeroes: write error";
        if (err != 0) {
            line += ": ";
            line += std::strerror(err);
        }
        line += '\n';
        // In one piece, so that the lines of runs sharing a standard error stay whole.
        std::cerr << line;
        return 1;
    }
    return 0;
}
