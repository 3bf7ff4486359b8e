/* The floor a program's start cannot go below on this machine: exec, the C
 * library, one line out, exit. What vetlis-cli --version prints, no more. */
#include <stdio.h>

int main(void)
{
    puts("vetlis-cli 1.0.0");
    return 0;
}
