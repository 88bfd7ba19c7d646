// Writes the render tool's demo input: quendralux-demo-signal OUT.wav
#include <cstdio>
#include <string>

#include "CDemoSignal.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: quendralux-demo-signal OUT.wav\n", stderr);
        return 1;
    }
    const std::string problem = ziq::CDemoSignal::write(argv[1]);
    if (!problem.empty()) {
        std::fprintf(stderr, "quendralux-demo-signal: %s\n", problem.c_str());
        return 1;
    }
    return 0;
}
