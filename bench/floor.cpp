// The floor for start-up cost: a static program that makes one write, of the
// report as zeroes writes it (ZEROES_REPORT, from tests/texts), and exits.
#include <unistd.h>

namespace {
constexpr ssize_t length = sizeof ZEROES_REPORT - 1;
}  // namespace

int main()
{
    return ::write(1, ZEROES_REPORT, length) == length ? 0 : 1;
}
