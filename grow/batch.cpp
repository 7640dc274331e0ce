// The batch: worker processes, forked once the arguments are read, each taking the next tree number from a
// shared counter, growing that tree in its own copy of the generation records and writing its files, and
// reporting every tree through one pipe; the parent shows the progress, the reports and the manifest, cleans
// up after a worker that died, passes interrupts on to every worker and gives the exit status. Worker
// processes (rather than threads) because generation keeps its state in the window program's records, which
// then stay exactly as the window program has them. Needs POSIX and the rest of grow/.
#include "grow/grow.h"

#include "model/glb.h"
#include "model/model.h"
#include "model/png.h"
#include "render/render.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

enum class Outcome : int { written, mesh_left_out, skipped, failed };

constexpr std::size_t most_files_a_tree = 8;
constexpr std::size_t extension_bytes = 16;

struct ReportedFile {
    char extension[extension_bytes] = {};  // ".png"
    WrittenFile written;
};

// What a worker tells the parent about one tree: one write, smaller than PIPE_BUF, so reports from several
// workers never interleave.
struct Report {
    std::uint64_t k = 0;
    Outcome outcome = Outcome::written;
    double seconds = 0.0;  // growing and writing the tree
    std::uint64_t segments = 0;
    std::uint64_t leaves = 0;  // drawn leaves, as the OBJ holds them
    std::size_t file_count = 0;
    ReportedFile files[most_files_a_tree];
    char text[1024] = {};  // skipped or failed: why, naming the tree or the file
};
static_assert(sizeof(Report) <= PIPE_BUF);

// Lives in memory shared by all workers.
struct SharedCounter {
    std::atomic<std::uint64_t> next{0};  // trees taken so far
    std::atomic<int> stop{0};            // set at the first write failure: take no more trees
    std::atomic<std::uint64_t> in_hand[most_jobs];  // each worker's tree number + 1; 0 while it holds none
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

void set_text(Report& report, const std::string& text) {
    std::snprintf(report.text, sizeof report.text, "%s", text.c_str());
}

void fail(Report& report, const std::filesystem::path& file, const std::string& reason) {
    report.outcome = Outcome::failed;
    set_text(report, "Could not write " + file.string() + ": " + reason);
}

// The recipe file that was read must not be rewritten by its own tree's recipe (it may say more).
bool is_the_recipe_read(const std::filesystem::path& file, const GrowOptions& options) {
    if (options.recipe_path.empty()) return false;
    std::error_code error;
    return std::filesystem::equivalent(file, options.recipe_path, error) && !error;
}

// Writes one file of the tree and records it in the report; false (the report says why) when it failed.
bool write_file(Report& report, const std::filesystem::path& file, const std::function<bool(ByteSink&)>& write) {
    assert(report.file_count < most_files_a_tree);
    ReportedFile& entry = report.files[report.file_count];
    const std::string reason = write_whole_file(file.string(), write, &entry.written);
    if (!reason.empty()) {
        fail(report, file, reason);
        return false;
    }
    std::snprintf(entry.extension, sizeof entry.extension, "%s", file.extension().string().c_str());
    ++report.file_count;
    return true;
}

void make_tree(const GrowOptions& options, std::uint64_t k, std::unique_ptr<OffscreenCanvas>& canvas,
               Report& report) {
    const Recipe recipe = options.variants ? variant_recipe(options.recipe, k) : options.recipe;
    const std::string stem = output_stem(options, k);
    const std::string too_large = grow_recipe_tree(recipe);
    if (!too_large.empty()) {
        report.outcome = Outcome::skipped;
        set_text(report, stem + " skipped: " + too_large);
        return;
    }
    const DrawnTree tree = drawn_tree();
    const ObjCounts counts = obj_counts(tree);
    report.segments = counts.segments;
    report.leaves = counts.leaves;

    const std::filesystem::path base = std::filesystem::path(options.out_dir) / stem;
    if (options.png) {
        const std::filesystem::path file = base.string() + ".png";
        if (!canvas) canvas = std::make_unique<OffscreenCanvas>();
        const FramePicture picture = canvas->draw(options.width, options.height);
        if (!canvas->error().empty()) return fail(report, file, canvas->error());
        if (!write_file(report, file, [&picture](ByteSink& sink) {
                return write_png(picture.width, picture.height, picture.rgb.data(), sink);
            })) {
            return;
        }
    }
    if (options.obj) {
        // Streamed: the text of a big tree is many times the size of its store.
        if (!write_file(report, base.string() + ".obj", [&tree](ByteSink& sink) { return write_obj(tree, sink); })) {
            return;
        }
    }
    if (options.glb) {
        const std::filesystem::path file = base.string() + ".glb";
        const GlbPlan plan = plan_glb(tree, options.glb_options);
        if (plan.fits) {
            const std::string text = write_recipe(recipe);
            const bool written = write_file(report, file, [&tree, &text, &plan](ByteSink& sink) {
                return write_glb(
                           tree, text, [&sink](const char* data, std::size_t size) { return sink.put(data, size); },
                           plan)
                    .ok;
            });
            if (!written) return;
        } else {
            // The other files are still written; the mesh's absence is reported as a tree over the budget is.
            report.outcome = Outcome::mesh_left_out;
            set_text(report, file.filename().string() + " " + plan.message);
        }
    }
    // Last, so that a tree's recipe beside its files says they are complete.
    const std::filesystem::path file = base.string() + ".tree";
    if (!is_the_recipe_read(file, options)) {
        const std::string text = write_recipe(recipe);
        if (!write_file(report, file, [&text](ByteSink& sink) { return sink.put(text); })) return;
    }
}

bool write_report(int fd, const Report& report) {
    const char* at = reinterpret_cast<const char*>(&report);
    std::size_t left = sizeof report;
    while (left > 0) {
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// One worker process: trees until none are left or the batch stops. Ends the process.
[[noreturn]] void work(const GrowOptions& options, SharedCounter& shared, std::size_t slot, int report_fd) {
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<OffscreenCanvas> canvas;
    while (shared.stop.load() == 0) {
        const std::uint64_t taken = shared.next.fetch_add(1);
        if (taken >= options.count) break;
        const std::uint64_t k = options.first + taken;
        shared.in_hand[slot].store(k + 1);
        const Clock::time_point start = Clock::now();
        auto report = std::make_unique<Report>();
        report->k = k;
        make_tree(options, k, canvas, *report);
        report->seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (report->outcome == Outcome::failed) shared.stop.store(1);
        if (!write_report(report_fd, *report)) _exit(exit_write_failed);
        shared.in_hand[slot].store(0);
    }
    _exit(exit_written);
}

// ---- The parent ---------------------------------------------------------------------------------------------

// What the parent's interrupt handler may reach: the workers to pass the signal on to, and the signal.
// Signal handlers can reach nothing else, so this record lives here and nowhere else.
struct InterruptRecord {
    pid_t workers[most_jobs] = {};
    volatile std::sig_atomic_t worker_count = 0;
    volatile std::sig_atomic_t signal = 0;  // the first interrupt, 0 while there was none
};
InterruptRecord interrupt_record;

extern "C" void pass_on_interrupt(int signal) {
    if (interrupt_record.signal == 0) interrupt_record.signal = signal;
    for (std::sig_atomic_t i = 0; i < interrupt_record.worker_count; ++i) kill(interrupt_record.workers[i], signal);
}

// Interrupts held back while a worker is forked, so that none reaches a worker before it has its own handler
// nor the parent before the worker is in its list.
class InterruptsHeld {
public:
    InterruptsHeld() {
        sigset_t interrupts;
        sigemptyset(&interrupts);
        for (const int signal : interrupt_signals) sigaddset(&interrupts, signal);
        sigprocmask(SIG_BLOCK, &interrupts, &before_);
    }
    ~InterruptsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t before_;
};

// False at the end of the pipe (every worker gone: `ended`) or when nothing came within `wait_ms`.
bool read_report(int fd, Report& report, int wait_ms, bool& ended) {
    ended = false;
    pollfd ready{fd, POLLIN, 0};
    const int n = poll(&ready, 1, wait_ms);
    if (n <= 0) return false;  // nothing yet, or a signal came
    char* at = reinterpret_cast<char*>(&report);
    std::size_t left = sizeof report;
    while (left > 0) {
        const ssize_t got = ::read(fd, at, left);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ended = true;
            return false;
        }
        at += got;
        left -= static_cast<std::size_t>(got);
    }
    return true;
}

// Trees done, trees per second and time left on one line of a terminal, redrawn in place on stderr at most
// ten times a second; reports go between redraws. Silent when stderr is not a terminal or with --quiet.
class ProgressBar {
public:
    ProgressBar(std::uint64_t total, bool shown) : total_(total), shown_(shown), start_(Clock::now()) { draw(); }

    void tree_done() {
        ++done_;
        if (Clock::now() - drawn_at_ >= redraw_interval || done_ == total_) draw();
    }
    void say(const std::string& line) {
        if (shown_) std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "orvandel-grow: %s\n", line.c_str());
        if (shown_) draw();
    }
    void finish() {
        if (!shown_) return;
        draw();
        std::fputc('\n', stderr);
        shown_ = false;
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int bar_width = 30;  // characters
    static constexpr auto redraw_interval = std::chrono::milliseconds(100);
    static constexpr double least_rate_seconds = 1.0;  // no rate is shown before this much time has passed

    void draw() {
        if (!shown_) return;
        drawn_at_ = Clock::now();
        const double seconds = std::chrono::duration<double>(drawn_at_ - start_).count();
        const bool rate_known = seconds >= least_rate_seconds && done_ > 0;
        const double rate = rate_known ? static_cast<double>(done_) / seconds : 0.0;
        const int filled = total_ == 0 ? bar_width
                                       : static_cast<int>(static_cast<double>(done_) * bar_width /
                                                          static_cast<double>(total_));
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(bar_width, '.');
        char rate_text[32] = "-- trees/s";
        std::string left = "--:--";
        if (rate_known) {
            std::snprintf(rate_text, sizeof rate_text, "%.1f trees/s", rate);
            const long remaining = std::lround(static_cast<double>(total_ - done_) / rate);
            char text[32];
            std::snprintf(text, sizeof text, "%ld:%02ld", remaining / 60, remaining % 60);
            left = text;
        }
        std::fprintf(stderr, "\r[%s] %llu/%llu trees  %s  %s left\033[K", bar.c_str(),
                     static_cast<unsigned long long>(done_), static_cast<unsigned long long>(total_), rate_text,
                     left.c_str());
        std::fflush(stderr);
    }

    std::uint64_t total_;
    std::uint64_t done_ = 0;
    bool shown_;
    Clock::time_point start_;
    Clock::time_point drawn_at_{};
};

// The trees of the batch that were not written, as "tree-0005, tree-0008 to tree-0099"; `done` sorted.
std::string trees_not_written(const GrowOptions& options, const std::vector<std::uint64_t>& done,
                              std::uint64_t& missing) {
    std::string list;
    missing = 0;
    const auto add = [&](std::uint64_t from, std::uint64_t to) {  // from..to, both included
        if (from > to) return;
        missing += to - from + 1;
        list += list.empty() ? "" : ", ";
        list += output_stem(options, from);
        if (to > from) list += (to == from + 1 ? ", " : " to ") + output_stem(options, to);
    };
    std::uint64_t next = options.first;
    for (const std::uint64_t k : done) {
        if (k > next) add(next, k - 1);
        next = std::max(next, k + 1);
    }
    add(next, options.first + options.count - 1);
    return list;
}

class Batch {
public:
    Batch(const GrowOptions& options, SharedCounter& shared) : options_(options), shared_(shared) {}

    int run(int jobs) {
        int fds[2];
        if (pipe(fds) != 0) {
            std::fprintf(stderr, "orvandel-grow: could not start the workers: %s\n", std::strerror(errno));
            return exit_write_failed;
        }
        const std::string manifest_path = (std::filesystem::path(options_.out_dir) / manifest_file_name(options_)).string();
        manifest_ = std::fopen(manifest_path.c_str(), "w");
        if (manifest_ == nullptr) {
            std::fprintf(stderr, "orvandel-grow: Could not write %s: %s\n", manifest_path.c_str(), std::strerror(errno));
            close(fds[0]);
            close(fds[1]);
            return exit_write_failed;
        }
        manifest_path_ = manifest_path;
        std::setvbuf(manifest_, nullptr, _IONBF, 0);  // a line a write; nothing held back to retry at the end
        ProgressBar bar(options_.count, !options_.quiet && isatty(STDERR_FILENO) != 0);
        struct sigaction action {};
        action.sa_handler = pass_on_interrupt;
        sigemptyset(&action.sa_mask);
        for (const int signal : interrupt_signals) sigaction(signal, &action, nullptr);

        std::fflush(stdout);
        std::fflush(stderr);
        for (int j = 0; j < jobs; ++j) {
            const InterruptsHeld held;
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                abandon_files_on_interrupt();
                sigset_t none;
                sigemptyset(&none);
                sigprocmask(SIG_SETMASK, &none, nullptr);
                work(options_, shared_, static_cast<std::size_t>(j), fds[1]);
            }
            if (pid < 0) {
                bar.say(std::string("could not start a worker: ") + std::strerror(errno));
                failed_ = true;
                shared_.stop.store(1);
                break;
            }
            workers_.push_back({pid, false});
            interrupt_record.workers[j] = pid;
            interrupt_record.worker_count = j + 1;
        }
        close(fds[1]);

        auto report = std::make_unique<Report>();
        for (;;) {
            bool ended = false;
            if (read_report(fds[0], *report, poll_interval_ms, ended)) {
                take(*report, bar);
            } else if (ended) {
                break;
            }
            reap(bar, false);
        }
        close(fds[0]);
        reap(bar, true);
        for (const auto& [k, how] : lost_) {
            if (reported_.count(k) != 0) continue;
            ManifestEntry entry;
            entry.k = k;
            entry.status = "not written";
            entry.note = "its worker process ended (" + how + ")";
            add_line(k, manifest_line(options_, entry), bar);
        }
        while (!waiting_.empty()) {
            next_line_ = waiting_.begin()->first;
            flush_lines(bar);
        }
        if (std::fclose(manifest_) != 0 && !manifest_failed_) {
            manifest_failed_ = true;
            failed_ = true;
            bar.say("Could not write " + manifest_path_ + ": " + std::strerror(errno));
        }

        std::sort(done_.begin(), done_.end());
        std::uint64_t missing = 0;
        const std::string list = trees_not_written(options_, done_, missing);
        if (interrupt_record.signal != 0) {
            bar.say(std::string("stopped by SIG") + sigabbrev_np(interrupt_record.signal) + "; not written (" +
                    std::to_string(missing) + " of " + std::to_string(options_.count) + "): " + list);
        } else if (missing > 0) {
            failed_ = true;
            bar.say("not written: " + list);
        }
        bar.finish();
        for (const int signal : interrupt_signals) std::signal(signal, SIG_DFL);
        return failed_ ? exit_write_failed : skipped_ ? exit_skipped : exit_written;
    }

private:
    static constexpr int poll_interval_ms = 100;

    struct Worker {
        pid_t pid;
        bool ended;
    };

    // The manifest's lines go out in the order of the trees, each as soon as every tree before it is done.
    void add_line(std::uint64_t k, std::string line, ProgressBar& bar) {
        waiting_.emplace(k, std::move(line));
        flush_lines(bar);
    }
    void flush_lines(ProgressBar& bar) {
        for (auto next = waiting_.find(next_line_); next != waiting_.end(); next = waiting_.find(next_line_)) {
            if (!manifest_failed_ &&
                (std::fputs(next->second.c_str(), manifest_) < 0 || std::fflush(manifest_) != 0)) {
                // No half line: the manifest keeps the whole lines before it.
                if (ftruncate(fileno(manifest_), static_cast<off_t>(manifest_bytes_)) != 0) clearerr(manifest_);
                manifest_failed_ = true;
                failed_ = true;
                shared_.stop.store(1);
                bar.say("Could not write " + manifest_path_ + ": " + std::strerror(errno));
            }
            if (!manifest_failed_) manifest_bytes_ += next->second.size();
            waiting_.erase(next);
            ++next_line_;
        }
    }

    void take(const Report& report, ProgressBar& bar) {
        reported_.insert(report.k);
        ManifestEntry entry;
        entry.k = report.k;
        static constexpr const char* statuses[] = {"written", "mesh left out", "skipped", "failed"};
        entry.status = statuses[static_cast<int>(report.outcome)];
        if (report.outcome != Outcome::written) entry.note = report.text;
        entry.segments = report.segments;
        entry.leaves = report.leaves;
        entry.seconds = report.seconds;
        const std::string stem = output_stem(options_, report.k);
        for (std::size_t i = 0; i < report.file_count; ++i) {
            entry.files.push_back({stem + report.files[i].extension, report.files[i].written});
        }
        add_line(report.k, manifest_line(options_, entry), bar);

        if (report.outcome == Outcome::failed) {
            failed_ = true;
            shared_.stop.store(1);
        } else {
            done_.push_back(report.k);
        }
        if (report.outcome == Outcome::skipped || report.outcome == Outcome::mesh_left_out) skipped_ = true;
        if (report.outcome != Outcome::written) bar.say(report.text);
        bar.tree_done();
    }

    // Waits for workers that ended (all of them when `every`); one that died holding a tree leaves no
    // temporary file of it behind.
    void reap(ProgressBar& bar, bool every) {
        for (std::size_t j = 0; j < workers_.size(); ++j) {
            Worker& worker = workers_[j];
            if (worker.ended) continue;
            int status = 0;
            pid_t got = 0;
            do {
                got = waitpid(worker.pid, &status, every ? 0 : WNOHANG);
            } while (got < 0 && errno == EINTR);
            if (got == 0) continue;
            worker.ended = true;
            const bool interrupted = WIFEXITED(status) && interrupt_record.signal != 0 &&
                                     WEXITSTATUS(status) == exit_interrupted_base + interrupt_record.signal;
            if (WIFEXITED(status) && WEXITSTATUS(status) == exit_written) continue;
            const std::uint64_t in_hand = shared_.in_hand[j].load();
            if (in_hand != 0) {
                const std::string base = (std::filesystem::path(options_.out_dir) /
                                          output_stem(options_, in_hand - 1)).string();
                for (const std::string& extension : output_extensions(options_)) {
                    std::remove(temporary_name(base + extension, static_cast<long>(worker.pid)).c_str());
                }
            }
            if (interrupted || (WIFSIGNALED(status) && WTERMSIG(status) == interrupt_record.signal)) continue;
            failed_ = true;
            std::string how = WIFSIGNALED(status) ? std::string(strsignal(WTERMSIG(status)))
                                                  : "status " + std::to_string(WEXITSTATUS(status));
            if (in_hand != 0) lost_.emplace_back(in_hand - 1, how);
            bar.say("a worker process ended (" + how + ")" +
                    (in_hand != 0 ? " while making " + output_stem(options_, in_hand - 1) : std::string()));
        }
    }

    const GrowOptions& options_;
    SharedCounter& shared_;
    std::vector<Worker> workers_;
    std::vector<std::uint64_t> done_;  // trees reported written or skipped
    std::set<std::uint64_t> reported_;  // trees reported at all
    std::vector<std::pair<std::uint64_t, std::string>> lost_;  // trees in hand of workers that died, and how
    std::FILE* manifest_ = nullptr;
    std::string manifest_path_;
    bool manifest_failed_ = false;
    std::uint64_t manifest_bytes_ = 0;  // whole lines written
    std::map<std::uint64_t, std::string> waiting_;  // manifest lines of trees done before an earlier one
    std::uint64_t next_line_ = options_.first;
    bool failed_ = false;
    bool skipped_ = false;
};

SharedCounter* make_shared_counter() {
    void* memory = mmap(nullptr, sizeof(SharedCounter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    return new (memory) SharedCounter;
}

}  // namespace

int run_batch(const GrowOptions& options) {
    std::error_code error;
    std::filesystem::create_directories(options.out_dir, error);
    if (error || !std::filesystem::is_directory(options.out_dir, error)) {
        std::fprintf(stderr, "orvandel-grow: Could not make the folder %s: %s\n", options.out_dir.c_str(),
                     error ? error.message().c_str() : "a file has that name");
        return exit_write_failed;
    }

    SharedCounter* shared = make_shared_counter();
    if (shared == nullptr) {
        std::fprintf(stderr, "orvandel-grow: could not start the workers: %s\n", std::strerror(errno));
        return exit_write_failed;
    }
    const std::uint64_t jobs = std::min<std::uint64_t>(static_cast<std::uint64_t>(options.jobs), options.count);
    Batch batch(options, *shared);
    const int status = batch.run(static_cast<int>(jobs));
    shared->~SharedCounter();
    munmap(shared, sizeof(SharedCounter));
    // An interrupted batch ends as the interrupt would have ended it, once its workers are gone.
    if (interrupt_record.signal != 0) raise(interrupt_record.signal);
    return status;
}
