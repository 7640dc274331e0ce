// Preloaded into the real program by bench/rest.sh: logs every buffer swap as "<window> <seconds>" to the
// file named by ORVANDEL_SWAP_LOG, then swaps. Counts frames from outside without touching the program.
#include <GL/freeglut.h>

#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

extern "C" void glutSwapBuffers() {
    using Swap = void (*)();
    static const Swap real = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    static std::FILE* log = [] {
        const char* path = std::getenv("ORVANDEL_SWAP_LOG");
        return path != nullptr ? std::fopen(path, "a") : nullptr;
    }();
    if (log != nullptr) {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::fprintf(log, "%d %ld.%09ld\n", glutGetWindow(), static_cast<long>(now.tv_sec), now.tv_nsec);
        std::fflush(log);
    }
    real();
}
