// The floor Qt sets under vetlis-cli's start: a program linked to the same
// Qt libraries (Core, SerialPort) that prints the same line and makes no Qt
// object at all.
#include <QtGlobal>

#include <cstdio>

int main()
{
    std::printf("vetlis-cli %s\n", qVersion());
    return 0;
}
