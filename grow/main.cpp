// orvandel-grow: reads the command line, then grows and writes the trees it asks for. Usage and recipe errors
// stop it with status 2 before anything is written.
#include "grow/grow.h"

#include <cstdio>

int main(int argc, char** argv) {
    const ArgumentsRead read = read_arguments(argc, argv);
    switch (read.verdict) {
    case ArgumentsVerdict::help:
        std::fputs(read.text.c_str(), stdout);
        return exit_written;
    case ArgumentsVerdict::error:
        std::fprintf(stderr, "orvandel-grow: %s\n", read.text.c_str());
        return exit_usage;
    case ArgumentsVerdict::run:
        break;
    }
    if (!read.text.empty()) std::fprintf(stderr, "orvandel-grow: %s\n", read.text.c_str());
    return run_batch(read.options);
}
