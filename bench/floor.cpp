// The floor for start-up cost: a static program that makes one write and exits.
#include <unistd.h>

int main()
{
    return ::write(1, "zeroes = 0", 10) == 10 ? 0 : 1;
}
