// Preloaded into the real program by bench/frames.sh to show its frames without the program's heap tuning:
// mallopt does nothing, so glibc keeps its default, sliding trim threshold.
#include <malloc.h>

extern "C" int mallopt(int /*parameter*/, int /*value*/) noexcept { return 1; }
