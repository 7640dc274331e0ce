// How far a generation run has come: the work counted against the estimate of the whole, shown through the
// run's ProgressWatch once the run has taken a while. Needs only the watch's clock.
#include "generation/internal.h"

#include <algorithm>

namespace generation_internal {

Progress::Progress(ProgressWatch watch) : watch_(watch), watching_(watch.now != nullptr && watch.show != nullptr) {
    if (watching_) start_ = watch_.now();
}

void Progress::check() {
    next_check_ = done_ + work_between_checks;
    const double now = watch_.now();
    if (now - start_ < progress_delay_seconds) return;
    if (shown_ >= 0 && now - last_shown_at_ < progress_interval_seconds) return;
    constexpr int before_the_end = 99;  // percent: 100 only once the run is done
    const int percent = std::clamp(static_cast<int>(100.0 * done_ / std::max(total_, 1.0)), 0, before_the_end);
    shown_ = std::max(shown_, percent);
    last_shown_at_ = now;
    watch_.show(shown_);
}

void Progress::finish() {
    if (watching_ && shown_ >= 0) watch_.show(100);
}

}  // namespace generation_internal
