// The batch: worker processes, forked once the arguments are read and the folder is prepared, each taking the
// next tree number from a shared counter, growing that tree in its own copy of the generation records and
// writing its files under temporary names, and reporting every tree through one pipe; the parent places each
// tree's files and then writes its manifest line, in the order of the trees, shows the progress and the
// reports, cleans up after a worker that died, passes interrupts on to every worker and gives the exit status.
// Worker processes (rather than threads) because generation keeps its state in the window program's records,
// which then stay exactly as the window program has them. Needs POSIX (Linux: flock, prctl, getdents64) and the
// rest of grow/.
#include "grow/grow.h"

#include "model/glb.h"
#include "model/model.h"
#include "model/png.h"
#include "render/render.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

enum class Outcome : int { written, mesh_left_out, skipped, failed };

constexpr std::size_t extension_bytes = 16;

struct ReportedFile {
    char extension[extension_bytes] = {};  // ".png"
    WrittenFile written;
};

// What a worker tells the parent about one tree: one write, smaller than PIPE_BUF, so reports from several
// workers never interleave.
struct Report {
    std::uint64_t k = 0;
    pid_t worker = 0;  // whose temporary files hold the tree's files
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

// Writes one file of the tree under its temporary name and records it in the report; false (the report says
// why, and the tree's other temporaries are removed) when it failed.
// `ending` is what follows the tree's name in the file's name (".png", "_LOD1.glb").
bool write_file(Report& report, const std::string& base, const std::string& ending,
                const std::function<bool(ByteSink&)>& write, FileDigest digest) {
    const std::filesystem::path file = base + ending;
    assert(report.file_count < most_files_a_tree);
    ReportedFile& entry = report.files[report.file_count];
    const std::string reason = write_temporary_file(file.string(), write, &entry.written, digest);
    if (!reason.empty()) {
        drop_temporaries();
        report.file_count = 0;
        fail(report, file, reason);
        return false;
    }
    std::snprintf(entry.extension, sizeof entry.extension, "%s", ending.c_str());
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
        const std::filesystem::path file = base.string() + saved_file_ending(SavedKind::png);
        if (!canvas) canvas = std::make_unique<OffscreenCanvas>();
        const FramePicture picture = canvas->draw(options.width, options.height);
        if (!canvas->error().empty()) {
            drop_temporaries();
            report.file_count = 0;
            return fail(report, file, canvas->error());
        }
        if (!write_file(report, base.string(), saved_file_ending(SavedKind::png), [&picture](ByteSink& sink) {
                return write_png(picture.width, picture.height, picture.rgb.data(), sink);
            }, options.digest)) {
            return;
        }
    }
    if (options.obj) {
        // Streamed: the text of a big tree is many times the size of its store.
        if (!write_file(report, base.string(), saved_file_ending(SavedKind::obj),
                        [&tree](ByteSink& sink) { return write_obj(tree, sink); }, options.digest)) {
            return;
        }
    }
    if (options.glb) {
        const std::filesystem::path file = base.string() + saved_file_ending(SavedKind::glb);
        const GlbPlan plan = plan_glb(tree, options.glb_options);
        if (plan.fits) {
            const std::string text = write_recipe(recipe);
            const bool written =
                write_file(report, base.string(), saved_file_ending(SavedKind::glb), [&tree, &text, &plan](ByteSink& sink) {
                    return write_glb(
                               tree, text, [&sink](const char* data, std::size_t size) { return sink.put(data, size); },
                               plan)
                        .ok;
                }, options.digest);
            if (!written) return;
            // Each coarser level also alone, for tools that import every node of a file.
            for (std::size_t level = 1; options.glb_options.level_files && level < plan.levels.size(); ++level) {
                if (!write_file(report, base.string(), glb_level_file_ending(level),
                                [&tree, &text, &plan, level](ByteSink& sink) {
                                    return write_glb_level(
                                               tree, text,
                                               [&sink](const char* data, std::size_t size) { return sink.put(data, size); },
                                               plan, level)
                                        .ok;
                                }, options.digest)) {
                    return;
                }
            }
        } else {
            // The other files are still written; the mesh's absence is reported as a tree over the budget is.
            report.outcome = Outcome::mesh_left_out;
            set_text(report, file.filename().string() + " " + plan.message);
        }
    }
    // Last, so that a tree's recipe beside its files says they are complete.
    const std::filesystem::path file = base.string() + saved_file_ending(SavedKind::recipe);
    if (!is_the_recipe_read(file.string(), options)) {
        const std::string text = write_recipe(recipe);
        if (!write_file(report, base.string(), saved_file_ending(SavedKind::recipe),
                        [&text](ByteSink& sink) { return sink.put(text); }, options.digest)) {
            return;
        }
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
        report->worker = getpid();
        make_tree(options, k, canvas, *report);
        report->seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (report->outcome == Outcome::failed) shared.stop.store(1);
        // From here the parent places the files or removes them; a worker that dies before the report is
        // sent still holds the tree (in_hand), and the parent removes its temporaries.
        hand_over_temporaries();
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
        std::fprintf(stderr, "orvandel-grow: %s\n", shown_text(line).c_str());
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

// ---- The folder before the batch ----------------------------------------------------------------------------

constexpr std::size_t longest_variant_digits = 10;  // 4294967295
constexpr std::size_t names_said = 3;  // a few names of a long list are said, the count says the rest

// Whether `stem` is a tree name of this batch's name, of any number: NAME, or NAME-digits with --variants.
bool own_stem(const GrowOptions& options, const std::string& stem) {
    if (!options.variants) return stem == options.name;
    const std::string prefix = options.name + "-";
    return stem.size() > prefix.size() && stem.size() <= prefix.size() + longest_variant_digits &&
           stem.compare(0, prefix.size(), prefix) == 0 &&
           stem.find_first_not_of("0123456789", prefix.size()) == std::string::npos;
}

// The stem of `file` when it is a file of a tree of this batch's name, of any kind whatever the formats;
// empty otherwise.
std::string own_tree_stem(const GrowOptions& options, const std::string& file) {
    for (const SavedFileKind& kind : saved_file_kinds) {
        const char* extension = kind.ending;
        const std::size_t length = std::strlen(extension);
        if (file.size() <= length || file.compare(file.size() - length, length, extension) != 0) continue;
        const std::string stem = file.substr(0, file.size() - length);
        return own_stem(options, stem) ? stem : std::string();
    }
    return {};
}

// Whether this batch makes the tree of that stem (one of its numbers, padded as it pads them).
bool makes_tree(const GrowOptions& options, const std::string& stem) {
    if (!own_stem(options, stem)) return false;
    if (!options.variants) return true;
    const std::uint64_t k = std::stoull(stem.substr(options.name.size() + 1));
    return k >= options.first && k - options.first < options.count && output_stem(options, k) == stem;
}

// Whether `file` is a temporary file of a tree this batch makes, left by a process that is gone. Only this
// batch's trees: parts of one batch on other machines may be writing theirs into a shared folder.
bool stale_temporary(const GrowOptions& options, const std::string& file) {
    const std::size_t at = file.rfind(".tmp");
    if (at == std::string::npos || at + 4 == file.size() || file.size() - at > 4 + 9 ||
        file.find_first_not_of("0123456789", at + 4) != std::string::npos) {
        return false;
    }
    const std::string stem = own_tree_stem(options, file.substr(0, at));
    if (stem.empty() || !makes_tree(options, stem)) return false;
    const long process = std::stol(file.substr(at + 4));
    return process > 0 && kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// "1 tree", "2 trees".
std::string counted(std::uint64_t count, const std::string& thing) {
    return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// "a", "a and b", "a to b" for a sorted list; with its count when longer.
std::string span(const std::vector<std::string>& sorted) {
    if (sorted.empty()) return {};
    if (sorted.size() == 1) return sorted.front();
    if (sorted.size() == 2) return sorted.front() + " and " + sorted.back();
    return sorted.front() + " to " + sorted.back();
}

std::string some_names(const std::vector<std::string>& names) {
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < names_said; ++i) list += (i == 0 ? "" : ", ") + names[i];
    return list + (names.size() > names_said ? ", …" : "");
}

// What the folder held before the batch, and what was done with it.
struct Prepared {
    int status = -1;                // an exit status when the batch must not run; -1: it runs
    std::string carried;            // the manifest's lines of other trees, kept first in the new manifest
    std::vector<std::string> said;  // what was replaced, removed and left
};

// Readies the folder for the batch, its manifest (open as `manifest`, locked) not yet emptied: the manifest's
// earlier trees of this batch's name are removed (made again, or not made by this batch: then no manifest
// would list them), but never the recipe read; its lines of other trees kept; files of this batch's trees that no manifest lists, and
// temporary files of interrupted runs of them, removed. Refused, with nothing removed, when another manifest
// in the folder lists a tree this batch makes: both would list it, and one of them wrongly.
Prepared prepare_folder(const GrowOptions& options, int manifest, const std::string& manifest_name) {
    Prepared prepared;
    const std::filesystem::path folder(options.out_dir);
    std::string old_text;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = pread(manifest, buffer, sizeof buffer, at);
        if (got <= 0) break;
        old_text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    std::set<std::string> old_files;            // files of this name's trees the manifest listed
    std::vector<std::string> again, dropped;    // their trees: made again, or not by this batch
    std::vector<std::string> kept;              // trees of other names, whose lines are kept
    for (const std::string& line : text_lines(old_text)) {
        const ManifestLineRead read = read_manifest_line(line);
        if (!read.ok || !own_stem(options, read.tree)) {
            prepared.carried += line + "\n";
            kept.push_back(read.tree);
            continue;
        }
        old_files.insert(read.files.begin(), read.files.end());
        (makes_tree(options, read.tree) ? again : dropped).push_back(read.tree);
    }

    std::set<std::string> listed_elsewhere;
    std::vector<std::string> other_manifests;
    std::uint64_t other_trees = 0;
    std::error_code error;
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        entries.push_back(entry.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    for (const std::string& name : entries) {
        if (!is_manifest_file_name(name) || name == manifest_name) continue;
        std::ifstream in(folder / name, std::ios::binary);
        std::string line;
        std::uint64_t trees = 0;
        while (std::getline(in, line)) {
            const ManifestLineRead read = read_manifest_line(line);
            if (!read.ok) continue;
            ++trees;
            if (makes_tree(options, read.tree)) {
                std::fprintf(stderr,
                             "orvandel-grow: %s lists %s, which this batch would make again: give another --out "
                             "or --name, or make it again with the batch that wrote %s\n",
                             shown_text((folder / name).string()).c_str(), shown_text(read.tree).c_str(),
                             shown_text(name).c_str());
                prepared.status = exit_usage;
                return prepared;
            }
            listed_elsewhere.insert(read.files.begin(), read.files.end());
        }
        if (trees > 0) other_manifests.push_back(name);
        other_trees += trees;
    }
    if (!other_manifests.empty() && !old_text.empty()) {  // said on a rerun, with what it replaces
        prepared.said.push_back("left as they are: " + counted(other_trees, "tree") + " of " +
                                counted(other_manifests.size(), "other manifest") + " (" +
                                some_names(other_manifests) + ")");
    }

    const auto remove = [&](const std::string& name) {
        const std::filesystem::path path = folder / name;
        std::error_code failed;
        if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, failed)) ||
            is_the_recipe_read(path.string(), options)) {
            return false;
        }
        return std::filesystem::remove(path, failed);
    };
    for (const std::string& file : old_files) remove(file);
    std::vector<std::string> temporaries, unlisted, left;
    for (const std::string& name : entries) {
        if (stale_temporary(options, name)) {
            if (remove(name)) temporaries.push_back(name);
            continue;
        }
        const std::string stem = own_tree_stem(options, name);
        if (stem.empty() || old_files.count(name) != 0 || listed_elsewhere.count(name) != 0) continue;
        if (!makes_tree(options, stem)) {
            left.push_back(name);
        } else if (remove(name)) {
            unlisted.push_back(name);
        }
    }

    const std::string manifest_path = (folder / manifest_name).string();
    for (std::vector<std::string>* trees : {&again, &dropped}) {
        std::sort(trees->begin(), trees->end());
        trees->erase(std::unique(trees->begin(), trees->end()), trees->end());
    }
    if (!again.empty() || !dropped.empty()) {
        std::string text = manifest_path + ": replacing the " + counted(again.size() + dropped.size(), "tree") +
                           " named " + options.name + " of an earlier run: " + std::to_string(again.size()) +
                           " made again";
        if (!dropped.empty()) {
            text += ", " + std::to_string(dropped.size()) + " removed, which this batch does not make (" +
                    span(dropped) + ")";
        }
        prepared.said.push_back(text);
    }
    if (!kept.empty()) {
        std::sort(kept.begin(), kept.end());
        prepared.said.push_back(manifest_path + ": keeping its lines of " + counted(kept.size(), "other tree") +
                                " (" + span(kept) + ")");
    }
    if (!temporaries.empty()) {
        prepared.said.push_back("removed " + counted(temporaries.size(), "temporary file") +
                                " an interrupted run left: " + some_names(temporaries));
    }
    if (!unlisted.empty()) {
        prepared.said.push_back("removed " + counted(unlisted.size(), "file") +
                                " of this batch's trees that no manifest listed: " + some_names(unlisted));
    }
    if (!left.empty()) {
        prepared.said.push_back("left as they are: " + counted(left.size(), "file") +
                                " named " + options.name + " that no manifest lists and this batch does not make: " +
                                some_names(left));
    }
    return prepared;
}

// ---- The batch ----------------------------------------------------------------------------------------------

class Batch {
public:
    Batch(const GrowOptions& options, SharedCounter& shared, int manifest, std::string manifest_path,
          std::uint64_t manifest_bytes)
        : options_(options), shared_(shared), manifest_(manifest), manifest_path_(std::move(manifest_path)),
          manifest_bytes_(manifest_bytes) {}

    int run(int jobs, const std::vector<std::string>& said) {
        int fds[2];
        if (pipe(fds) != 0) {
            std::fprintf(stderr, "orvandel-grow: could not start the workers: %s\n", std::strerror(errno));
            return exit_write_failed;
        }
        ProgressBar bar(options_.count, !options_.quiet && isatty(STDERR_FILENO) != 0);
        if (!options_.quiet) {
            for (const std::string& line : said) bar.say(line);
        }
        struct sigaction action {};
        action.sa_handler = pass_on_interrupt;
        sigemptyset(&action.sa_mask);
        for (const int signal : interrupt_signals) sigaction(signal, &action, nullptr);

        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t parent = getpid();
        for (int j = 0; j < jobs; ++j) {
            const InterruptsHeld held;
            const pid_t pid = fork();
            if (pid == 0) {
                close(fds[0]);
                // A parent killed outright takes its workers with it, and they their temporary files.
                prctl(PR_SET_PDEATHSIG, SIGTERM);
                abandon_files_on_interrupt(options_.out_dir);
                if (getppid() != parent) _exit(exit_interrupted_base + SIGTERM);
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
        reports_ = fds[0];

        auto report = std::make_unique<Report>();
        for (bool ended = false; !ended;) {
            if (read_report(reports_, *report, poll_interval_ms, ended)) take(*report, bar);
            reap(bar, false);
        }
        close(reports_);
        reports_ = -1;
        reap(bar, true);
        // What is still waiting: after an interrupt or a failure, trees not placed (their files removed); the
        // lines of trees without files (skipped, failed, lost) in order.
        for (auto& [k, pending] : waiting_) {
            if (!pending.entry.files.empty()) {
                remove_temporaries(pending);
            } else {
                write_line(k, pending, {}, bar);
            }
        }
        waiting_.clear();
        close(manifest_);

        std::sort(done_.begin(), done_.end());
        std::uint64_t missing = 0;
        const std::string list = trees_not_written(options_, done_, missing);
        // The bar ends before the closing words, so that nothing is drawn after them.
        bar.finish();
        if (interrupt_record.signal != 0) {
            bar.say(std::string("stopped by SIG") + sigabbrev_np(interrupt_record.signal) + "; not written (" +
                    std::to_string(missing) + " of " + std::to_string(options_.count) + "): " + list);
        } else if (missing > 0) {
            failed_ = true;
            bar.say("not written: " + list);
        }
        for (const int signal : interrupt_signals) std::signal(signal, SIG_DFL);
        return failed_ ? exit_write_failed : skipped_ ? exit_skipped : exit_written;
    }

private:
    static constexpr int poll_interval_ms = 100;

    struct Worker {
        pid_t pid;
        bool ended;
    };

    // A tree done, waiting for the trees before it: its files still under their temporary names.
    struct Pending {
        ManifestEntry entry;
        pid_t worker = 0;
    };

    // Whether tree k may still be placed: not after an interrupt (whose workers remove their temporary files)
    // nor after the manifest could not be written; after a tree that failed, only the trees before it.
    bool may_place(std::uint64_t k) const {
        return interrupt_record.signal == 0 && !manifest_failed_ && k <= failed_at_;
    }
    // A failure at tree k: no more trees are started, and none after it placed.
    void stop_at(std::uint64_t k) {
        failed_at_ = std::min(failed_at_, k);
        shared_.stop.store(1);
    }

    std::filesystem::path path_of(const std::string& file) const {
        return std::filesystem::path(options_.out_dir) / file;
    }

    void remove_temporaries(const Pending& pending) const {
        for (const ManifestFile& file : pending.entry.files) {
            unlink(temporary_name(path_of(file.name).string(), static_cast<long>(pending.worker)).c_str());
        }
    }

    // Renames the tree's files into place; on a failure puts back what was placed, removes the rest and makes
    // the entry a failed one. The files placed.
    std::vector<std::string> place(Pending& pending, ProgressBar& bar) {
        std::vector<std::string> placed;
        for (const ManifestFile& file : pending.entry.files) {
            const std::string path = path_of(file.name).string();
            const std::string temporary = temporary_name(path, static_cast<long>(pending.worker));
            if (std::rename(temporary.c_str(), path.c_str()) == 0) {
                placed.push_back(path);
                continue;
            }
            const std::string reason = std::strerror(errno);
            for (const std::string& done : placed) unlink(done.c_str());
            remove_temporaries(pending);
            pending.entry.status = "failed";
            pending.entry.note = "Could not write " + path + ": " + reason;
            pending.entry.files.clear();
            failed_ = true;
            stop_at(pending.entry.k);
            bar.say(pending.entry.note);
            return {};
        }
        return placed;
    }

    // The tree's manifest line, after its files were placed; on a failure the files are removed again and the
    // manifest keeps the whole lines before it.
    void write_line(std::uint64_t k, const Pending& pending, const std::vector<std::string>& placed,
                    ProgressBar& bar) {
        const std::string line = manifest_line(options_, pending.entry);
        bool written = !manifest_failed_;
        for (std::size_t at = 0; written && at < line.size();) {
            const ssize_t n = ::write(manifest_, line.data() + at, line.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                const std::string reason = std::strerror(n < 0 ? errno : ENOSPC);
                if (ftruncate(manifest_, static_cast<off_t>(manifest_bytes_)) == 0) {
                    lseek(manifest_, static_cast<off_t>(manifest_bytes_), SEEK_SET);
                }
                manifest_failed_ = true;
                failed_ = true;
                shared_.stop.store(1);
                bar.say("Could not write " + manifest_path_ + ": " + reason);
                written = false;
                break;
            }
            at += static_cast<std::size_t>(n);
        }
        if (!written) {
            for (const std::string& file : placed) unlink(file.c_str());
            return;
        }
        manifest_bytes_ += line.size();
        if (pending.entry.status != "failed" && pending.entry.status != "not written") done_.push_back(k);
    }

    // The manifest's lines go out in the order of the trees, each tree placed as its line is written, as soon
    // as every tree before it is done.
    void flush(ProgressBar& bar) {
        for (auto next = waiting_.find(next_line_); next != waiting_.end() && may_place(next->first);
             next = waiting_.find(next_line_)) {
            const std::vector<std::string> placed = place(next->second, bar);
            write_line(next->first, next->second, placed, bar);
            waiting_.erase(next);
            ++next_line_;
        }
    }

    void take(const Report& report, ProgressBar& bar) {
        reported_.insert(report.k);
        Pending pending;
        pending.worker = report.worker;
        ManifestEntry& entry = pending.entry;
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
        if (report.outcome == Outcome::failed) {
            failed_ = true;
            stop_at(report.k);
        }
        if (report.outcome == Outcome::skipped || report.outcome == Outcome::mesh_left_out) skipped_ = true;
        if (report.outcome != Outcome::written) bar.say(report.text);
        bar.tree_done();
        if (!may_place(report.k) && !entry.files.empty()) {
            remove_temporaries(pending);
            return;
        }
        waiting_.emplace(report.k, std::move(pending));
        flush(bar);
    }

    // Every report already in the pipe, without waiting.
    void drain(ProgressBar& bar) {
        auto report = std::make_unique<Report>();
        bool ended = false;
        while (reports_ >= 0 && read_report(reports_, *report, 0, ended)) take(*report, bar);
    }

    // Waits for workers that ended (all of them when `every`); one that died holding a tree leaves no
    // temporary file of it behind, and the tree's line says it was not written.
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
            drain(bar);  // its last report, if it sent one before it ended
            const bool interrupted = WIFEXITED(status) && interrupt_record.signal != 0 &&
                                     WEXITSTATUS(status) == exit_interrupted_base + interrupt_record.signal;
            if (WIFEXITED(status) && WEXITSTATUS(status) == exit_written) continue;
            const std::uint64_t in_hand = shared_.in_hand[j].load();
            const bool lost = in_hand != 0 && reported_.count(in_hand - 1) == 0;
            if (lost) {
                const std::string base = path_of(output_stem(options_, in_hand - 1)).string();
                for (const std::string& extension : output_extensions(options_)) {
                    unlink(temporary_name(base + extension, static_cast<long>(worker.pid)).c_str());
                }
            }
            if (interrupted || (WIFSIGNALED(status) && WTERMSIG(status) == interrupt_record.signal)) continue;
            failed_ = true;
            const std::string how = WIFSIGNALED(status) ? std::string(strsignal(WTERMSIG(status)))
                                                        : "status " + std::to_string(WEXITSTATUS(status));
            bar.say("a worker process ended (" + how + ")" +
                    (lost ? " while making " + output_stem(options_, in_hand - 1) : std::string()));
            const std::string note = "its worker process ended (" + how + ")";
            if (lost) {
                reported_.insert(in_hand - 1);
                Pending pending;
                pending.entry.k = in_hand - 1;
                pending.entry.status = "not written";
                pending.entry.note = note;
                waiting_.emplace(in_hand - 1, std::move(pending));
            }
            flush(bar);
        }
    }

    const GrowOptions& options_;
    SharedCounter& shared_;
    int manifest_;  // open, locked, written at its end
    std::string manifest_path_;
    std::uint64_t manifest_bytes_;  // whole lines written
    int reports_ = -1;
    std::vector<Worker> workers_;
    std::vector<std::uint64_t> done_;   // trees placed or skipped
    std::set<std::uint64_t> reported_;  // trees reported at all, or lost
    bool manifest_failed_ = false;
    std::map<std::uint64_t, Pending> waiting_;  // trees done before an earlier one
    std::uint64_t next_line_ = options_.first;
    std::uint64_t failed_at_ = std::numeric_limits<std::uint64_t>::max();  // the first tree that failed
    bool failed_ = false;
    bool skipped_ = false;
};

SharedCounter* make_shared_counter() {
    void* memory = mmap(nullptr, sizeof(SharedCounter), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    return new (memory) SharedCounter;
}

// The folder, made if missing; empty when it is there, else why not.
std::string make_folder(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && std::filesystem::is_directory(folder, error)) return {};
    const std::filesystem::file_status link = std::filesystem::symlink_status(folder);
    if (std::filesystem::is_symlink(link) && !std::filesystem::exists(folder)) {
        return "it is a link to " + std::filesystem::read_symlink(folder).string() + ", which does not exist";
    }
    return error ? error.message() : "a file has that name";
}

// The manifest, open for reading and writing and locked for this batch: another batch writing it (one of
// another name into the same folder) is waited for, so that each ends with its lines and the other's. -1 when
// it cannot be opened.
int open_manifest(const std::string& path, bool& made) {
    int manifest = open(path.c_str(), O_RDWR | O_CLOEXEC);
    made = manifest < 0 && errno == ENOENT;
    if (made) manifest = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (manifest < 0) {
        std::fprintf(stderr, "orvandel-grow: Could not write %s: %s\n", shown_text(path).c_str(), std::strerror(errno));
        return -1;
    }
    if (flock(manifest, LOCK_EX | LOCK_NB) == 0) return manifest;
    if (errno == EWOULDBLOCK) {
        std::fprintf(stderr, "orvandel-grow: %s is being written by another batch; this one starts when it ends\n",
                     shown_text(path).c_str());
        int got = 0;
        do {
            got = flock(manifest, LOCK_EX);
        } while (got != 0 && errno == EINTR);
        if (got == 0) return manifest;
    }
    // A file system without locks: two batches at once into this manifest would spoil it.
    std::fprintf(stderr, "orvandel-grow: %s: could not lock it (%s); run one batch at a time into it\n",
                 shown_text(path).c_str(), std::strerror(errno));
    return manifest;
}

}  // namespace

int run_batch(const GrowOptions& options) {
    const std::string unmade = make_folder(options.out_dir);
    if (!unmade.empty()) {
        std::fprintf(stderr, "orvandel-grow: Could not make the folder %s: %s\n", shown_text(options.out_dir).c_str(),
                     shown_text(unmade).c_str());
        return exit_write_failed;
    }
    const std::string manifest_name = manifest_file_name(options);
    const std::string manifest_path = (std::filesystem::path(options.out_dir) / manifest_name).string();
    bool made = false;
    const int manifest = open_manifest(manifest_path, made);
    if (manifest < 0) return exit_write_failed;
    Prepared prepared = prepare_folder(options, manifest, manifest_name);
    if (prepared.status >= 0) {
        struct stat status {};
        if (made && fstat(manifest, &status) == 0 && status.st_size == 0) unlink(manifest_path.c_str());
        close(manifest);
        return prepared.status;
    }
    // The lines kept, then this batch's: written in place, so that the lock stays on the one file.
    if (ftruncate(manifest, 0) != 0 || lseek(manifest, 0, SEEK_SET) != 0 ||
        (!prepared.carried.empty() &&
         ::write(manifest, prepared.carried.data(), prepared.carried.size()) !=
             static_cast<ssize_t>(prepared.carried.size()))) {
        std::fprintf(stderr, "orvandel-grow: Could not write %s: %s\n", shown_text(manifest_path).c_str(),
                     std::strerror(errno));
        close(manifest);
        return exit_write_failed;
    }

    SharedCounter* shared = make_shared_counter();
    if (shared == nullptr) {
        std::fprintf(stderr, "orvandel-grow: could not start the workers: %s\n", std::strerror(errno));
        close(manifest);
        return exit_write_failed;
    }
    const std::uint64_t jobs = std::min<std::uint64_t>(static_cast<std::uint64_t>(options.jobs), options.count);
    Batch batch(options, *shared, manifest, manifest_path, prepared.carried.size());
    const int status = batch.run(static_cast<int>(jobs), prepared.said);
    shared->~SharedCounter();
    munmap(shared, sizeof(SharedCounter));
    // An interrupted batch ends as the interrupt would have ended it, once its workers are gone.
    if (interrupt_record.signal != 0) raise(interrupt_record.signal);
    return status;
}
