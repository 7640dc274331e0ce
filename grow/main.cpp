// orvandel-grow: reads the command line, then grows and writes the trees it asks for. Usage and recipe errors
// stop it with status 2 before anything is written.
#include "grow/grow.h"

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    const ArgumentsRead read = read_arguments(argc, argv);
    switch (read.verdict) {
    case ArgumentsVerdict::help:
        // Help that could not be written (a full disk, a closed pipe) is not help given.
        if (std::fputs(read.text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            std::fprintf(stderr, "orvandel-grow: could not write to standard output\n");
            return exit_write_failed;
        }
        return exit_written;
    case ArgumentsVerdict::error:
        // A line each, with the control characters of names escaped.
        for (std::size_t start = 0; start < read.text.size();) {
            const std::size_t end = std::min(read.text.find('\n', start), read.text.size());
            std::fprintf(stderr, "%s%s\n", start == 0 ? "orvandel-grow: " : "",
                         shown_text(read.text.substr(start, end - start)).c_str());
            start = end + 1;
        }
        return exit_usage;
    case ArgumentsVerdict::run:
        break;
    }
    // Notes, a line each: values held to limits, an empty drawing.
    for (std::size_t start = 0; start < read.text.size();) {
        const std::size_t end = std::min(read.text.find('\n', start), read.text.size());
        std::fprintf(stderr, "orvandel-grow: %s\n", shown_text(read.text.substr(start, end - start)).c_str());
        start = end + 1;
    }
    // The workers take and free the same large blocks for every tree (the GL copy, the picture, Mesa's
    // own per frame): kept in the heap rather than handed back to the kernel, the next tree reuses them
    // instead of faulting in fresh zeroed pages.
    keep_frame_memory();
    return run_batch(read.options);
}
