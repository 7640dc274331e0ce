// The pace at which long work shows how far it has come through a ProgressWatch, and where it is asked to
// stop. Needs only the watch's functions.
#include "generation/generation.h"

#include <algorithm>

ProgressPacer::ProgressPacer(ProgressWatch watch)
    : watch_(watch), watching_(watch.now != nullptr && watch.show != nullptr) {
    if (watching_) start_ = watch_.now();
}

void ProgressPacer::show_share(double done, double total) {
    if (stopped_) return;  // once: the work's clean-up on the way out may tell its progress again
    if (watch_.stop != nullptr && watch_.stop()) {
        stopped_ = true;
        throw WorkStopped{};
    }
    if (!watching_) return;
    const double now = watch_.now();
    if (now - start_ < progress_delay_seconds) return;
    if (shown_ >= 0 && now - last_shown_at_ < progress_interval_seconds) return;
    constexpr int before_the_end = 99;  // percent: 100 only once the work is done
    const int percent = std::clamp(static_cast<int>(100.0 * done / std::max(total, 1.0)), 0, before_the_end);
    shown_ = std::max(shown_, percent);
    last_shown_at_ = now;
    watch_.show(shown_);
}

void ProgressPacer::finish() {
    if (watching_ && shown_ >= 0) watch_.show(100);
}
