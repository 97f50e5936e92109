#include <cstdio>

// Benchmark and inspection tool; subcommands are added as the engine grows.
int main(int argc, char** argv)
{
    std::fprintf(stderr, "usage: velmora-bench COMMAND ...\n");
    return 2;
}
