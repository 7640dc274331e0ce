// The batch: worker processes, forked once the arguments are read, each taking the next tree number from a
// shared counter, growing that tree in its own copy of the generation records and writing its files, and
// reporting every tree through one pipe; the parent shows the progress bar and the reports and gives the exit
// status. Worker processes (rather than threads) because generation keeps its state in the window program's
// records, which then stay exactly as the window program has them. Needs POSIX and the rest of grow/.
#include "grow/grow.h"


#include "model/glb.h"
#include "model/model.h"
#include "render/render.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

enum class Outcome : int { written, skipped, failed };

// What a worker tells the parent about one tree: one write, smaller than PIPE_BUF, so reports from several
// workers never interleave.
struct Report {
    std::uint64_t k = 0;
    Outcome outcome = Outcome::written;
    char text[2048] = {};  // skipped or failed: why, naming the tree or the file
};
static_assert(sizeof(Report) <= PIPE_BUF);

// Lives in memory shared by all workers.
struct SharedCounter {
    std::atomic<std::uint64_t> next{0};  // trees taken so far
    std::atomic<int> stop{0};            // set at the first write failure: take no more trees
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

struct TreeOutcome {
    Outcome outcome = Outcome::written;
    std::string text;
};

TreeOutcome failed(const std::filesystem::path& file, const std::string& reason) {
    return {Outcome::failed, "Could not write " + file.string() + ": " + reason};
}

// The recipe file that was read must not be rewritten by its own tree's recipe (it may say more).
bool is_the_recipe_read(const std::filesystem::path& file, const GrowOptions& options) {
    if (options.recipe_path.empty()) return false;
    std::error_code error;
    return std::filesystem::equivalent(file, options.recipe_path, error) && !error;
}

TreeOutcome make_tree(const GrowOptions& options, std::uint64_t k, std::unique_ptr<OffscreenCanvas>& canvas) {
    Recipe recipe = options.variants ? variant_recipe(options.recipe, k) : options.recipe;
    recipe.grown = true;
    const std::string stem = output_stem(options, k);
    const std::string too_large = grow_recipe_tree(recipe);
    if (!too_large.empty()) return {Outcome::skipped, stem + " skipped: " + too_large};

    const std::filesystem::path base = std::filesystem::path(options.out_dir) / stem;
    if (options.png) {
        const std::filesystem::path file = base.string() + ".png";
        if (!canvas) canvas = std::make_unique<OffscreenCanvas>();
        const FramePicture picture = canvas->draw(options.width, options.height);
        if (!canvas->error().empty()) return failed(file, canvas->error());
        const std::string bytes = png_bytes(picture);
        if (bytes.empty()) return failed(file, "the picture could not be encoded as PNG");
        const std::string reason = write_whole_file(file.string(), bytes);
        if (!reason.empty()) return failed(file, reason);
    }
    if (options.obj) {
        const std::filesystem::path file = base.string() + ".obj";
        // Streamed: the text of a big tree is many times the size of its store.
        const std::string reason =
            write_whole_file(file.string(), [](ByteSink& sink) { return write_obj(drawn_tree(), sink); });
        if (!reason.empty()) return failed(file, reason);
    }
    TreeOutcome outcome;
    if (options.glb) {
        const std::filesystem::path file = base.string() + ".glb";
        const DrawnTree tree = drawn_tree();
        const GlbPlan plan = plan_glb(tree, options.glb_options);
        if (plan.fits) {
            const std::string text = write_recipe(recipe);
            const std::string reason = write_whole_file(file.string(), [&tree, &text, &options](ByteSink& sink) {
                return write_glb(
                           tree, text, [&sink](const char* data, std::size_t size) { return sink.put(data, size); },
                           options.glb_options)
                    .ok;
            });
            if (!reason.empty()) return failed(file, reason);
        } else {
            // The other files are still written; the mesh's absence is reported as a tree over the budget is.
            outcome = {Outcome::skipped, file.filename().string() + " " + plan.message};
        }
    }
    // Last, so that a tree's recipe beside its files says they are complete.
    const std::filesystem::path file = base.string() + ".tree";
    if (!is_the_recipe_read(file, options)) {
        const std::string reason = write_whole_file(file.string(), write_recipe(recipe));
        if (!reason.empty()) return failed(file, reason);
    }
    return outcome;
}

using Sink = std::function<void(const Report&)>;

// Ctrl+C and the like wait until the tree in hand is written whole (and its temporary files are gone); then
// they end the process as usual. Threads started meanwhile (Mesa's) keep them blocked for good, so the
// signal always comes to the thread that unblocks them here.
class InterruptsHeld {
public:
    InterruptsHeld() {
        sigset_t interrupts;
        sigemptyset(&interrupts);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&interrupts, signal);
        sigprocmask(SIG_BLOCK, &interrupts, &before_);
    }
    ~InterruptsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    InterruptsHeld(const InterruptsHeld&) = delete;
    InterruptsHeld& operator=(const InterruptsHeld&) = delete;

private:
    sigset_t before_;
};

void work(const GrowOptions& options, SharedCounter& shared, const Sink& sink) {
    std::unique_ptr<OffscreenCanvas> canvas;
    while (shared.stop.load() == 0) {
        const std::uint64_t taken = shared.next.fetch_add(1);
        if (taken >= options.count) break;
        const std::uint64_t k = options.first + taken;
        const InterruptsHeld held;
        const TreeOutcome tree = make_tree(options, k, canvas);
        if (tree.outcome == Outcome::failed) shared.stop.store(1);
        Report report;
        report.k = k;
        report.outcome = tree.outcome;
        std::snprintf(report.text, sizeof report.text, "%s", tree.text.c_str());
        sink(report);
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

// False at the end of the pipe (every worker gone).
bool read_report(int fd, Report& report) {
    char* at = reinterpret_cast<char*>(&report);
    std::size_t left = sizeof report;
    while (left > 0) {
        const ssize_t n = ::read(fd, at, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// Trees done, trees per second and time left on one line of a terminal, redrawn in place; reports go to
// stderr between redraws. Silent when stdout is not a terminal or with --quiet.
class ProgressBar {
public:
    ProgressBar(std::uint64_t total, bool shown) : total_(total), shown_(shown), start_(Clock::now()) { draw(); }

    void tree_done() {
        ++done_;
        draw();
    }
    void say(const std::string& line) {
        if (shown_) std::fputs("\r\033[K", stdout);
        std::fflush(stdout);
        std::fprintf(stderr, "orvandel-grow: %s\n", line.c_str());
        draw();
    }
    void finish() {
        if (!shown_) return;
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr int bar_width = 30;  // characters

    void draw() {
        if (!shown_) return;
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        const double rate = seconds > 0.0 ? static_cast<double>(done_) / seconds : 0.0;
        const int filled = total_ == 0 ? bar_width
                                       : static_cast<int>(static_cast<double>(done_) * bar_width /
                                                          static_cast<double>(total_));
        std::string bar(static_cast<std::size_t>(filled), '#');
        bar.resize(bar_width, '.');
        std::string left = "--:--";
        if (rate > 0.0) {
            const long remaining = std::lround(static_cast<double>(total_ - done_) / rate);
            char text[32];
            std::snprintf(text, sizeof text, "%ld:%02ld", remaining / 60, remaining % 60);
            left = text;
        }
        std::printf("\r[%s] %llu/%llu trees  %.1f trees/s  %s left\033[K", bar.c_str(),
                    static_cast<unsigned long long>(done_), static_cast<unsigned long long>(total_), rate,
                    left.c_str());
        std::fflush(stdout);
    }

    std::uint64_t total_;
    std::uint64_t done_ = 0;
    bool shown_;
    Clock::time_point start_;
};

// The exit status from what the reports said.
struct Tally {
    bool any_failed = false;
    bool any_skipped = false;

    void take(const Report& report, ProgressBar& bar) {
        if (report.outcome == Outcome::failed) any_failed = true;
        if (report.outcome == Outcome::skipped) any_skipped = true;
        if (report.outcome != Outcome::written) bar.say(report.text);
        bar.tree_done();
    }
    int status() const { return any_failed ? exit_write_failed : any_skipped ? exit_skipped : exit_written; }
};

SharedCounter* make_shared_counter() {
    void* memory = mmap(nullptr, sizeof(SharedCounter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    return new (memory) SharedCounter;
}

int run_workers(const GrowOptions& options, SharedCounter& shared, int jobs, Tally& tally, ProgressBar& bar) {
    int fds[2];
    if (pipe(fds) != 0) {
        bar.say(std::string("could not start the workers: ") + std::strerror(errno));
        return exit_write_failed;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<pid_t> workers;
    for (int j = 0; j < jobs; ++j) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            work(options, shared, [&](const Report& report) {
                if (!write_report(fds[1], report)) _exit(exit_write_failed);
            });
            _exit(exit_written);
        }
        if (pid < 0) {
            bar.say(std::string("could not start a worker: ") + std::strerror(errno));
            tally.any_failed = true;
            shared.stop.store(1);
            break;
        }
        workers.push_back(pid);
    }
    close(fds[1]);

    Report report;
    while (read_report(fds[0], report)) {
        if (report.outcome == Outcome::failed) shared.stop.store(1);
        tally.take(report, bar);
    }
    close(fds[0]);

    for (const pid_t pid : workers) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != exit_written) {
            tally.any_failed = true;
            bar.say("a worker process ended before its trees were done" +
                    (WIFSIGNALED(status) ? " (" + std::string(strsignal(WTERMSIG(status))) + ")" : std::string()));
        }
    }
    return tally.status();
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
    ProgressBar bar(options.count, !options.quiet && isatty(STDOUT_FILENO) != 0);
    Tally tally;
    const std::uint64_t jobs = std::min<std::uint64_t>(static_cast<std::uint64_t>(options.jobs), options.count);
    int status = exit_written;
    if (jobs <= 1) {
        // One worker needs no process of its own.
        work(options, *shared, [&](const Report& report) { tally.take(report, bar); });
        status = tally.status();
    } else {
        status = run_workers(options, *shared, static_cast<int>(jobs), tally, bar);
    }
    bar.finish();
    shared->~SharedCounter();
    munmap(shared, sizeof(SharedCounter));
    return status;
}
