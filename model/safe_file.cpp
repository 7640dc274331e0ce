// Numbered sets of files saved without loss: exclusive temporary files streamed through a bounded buffer,
// final names claimed by hard link (or a no-replace rename) and the temporaries removed, everything undone on
// a failure. Needs POSIX and Linux's renameat2; the calls go through a FileCalls table.
#include "model/safe_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr mode_t file_mode = 0666;  // before the umask, as fopen creates files
constexpr int temporary_attempts = 16;  // unique names that were somehow taken before giving up
// Never follows a link, never opens a FIFO or a device (O_EXCL only creates), never keeps a descriptor in a
// child process.
constexpr int temporary_flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

int real_open_at(int dir, const char* name, int flags, mode_t mode) { return ::openat(dir, name, flags, mode); }
ssize_t real_write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }
int real_sync(int fd) { return ::fsync(fd); }
int real_close(int fd) { return ::close(fd); }
int real_link_at(int dir, const char* from, const char* to) { return ::linkat(dir, from, dir, to, 0); }
int real_rename_no_replace(int dir, const char* from, const char* to) {
    return ::renameat2(dir, from, dir, to, RENAME_NOREPLACE);
}
int real_unlink_at(int dir, const char* name) { return ::unlinkat(dir, name, 0); }

const FileCalls real_calls{real_open_at, real_write,  real_sync,     real_close,
                           real_link_at, real_rename_no_replace, real_unlink_at};

std::string reason_of(int error) { return std::strerror(error); }

// A hidden name no other saver picks: the process, 64 random bits, and the extension for anyone who looks.
std::string temporary_name(std::string_view stem, std::string_view extension) {
    std::uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
        // Without the kernel's random bits, the clock: O_EXCL still refuses a name in use.
        bits = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    char unique[40];
    std::snprintf(unique, sizeof unique, "%ld-%016llx", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(bits));
    std::string name = ".";
    name += stem;
    name += unique;
    name += extension;
    name += ".tmp";
    return name;
}

// One temporary file: its bytes buffered and written in pieces; the first failure is kept and stops the rest.
class TemporaryFile final : public ByteSink {
public:
    TemporaryFile(const FileCalls& calls, int dir) : calls_(calls), dir_(dir) {}
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool create(std::string_view stem, std::string_view extension) {
        for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
            std::string name = temporary_name(stem, extension);
            const int fd = calls_.open_at(dir_, name.c_str(), temporary_flags, file_mode);
            if (fd >= 0) {
                fd_ = fd;
                name_ = std::move(name);
                buffer_.reserve(save_buffer_bytes);
                return true;
            }
            if (errno != EEXIST) return fail(errno);
        }
        return fail(EEXIST);
    }

    using ByteSink::put;
    bool put(const char* data, std::size_t size) override {
        if (error_ != 0) return false;
        while (size > 0) {
            const std::size_t room = save_buffer_bytes - buffer_.size();
            const std::size_t piece = size < room ? size : room;
            buffer_.insert(buffer_.end(), data, data + piece);
            data += piece;
            size -= piece;
            if (buffer_.size() == save_buffer_bytes && !flush()) return false;
        }
        return true;
    }

    // The whole content on the disk and the descriptor closed; the name stays until claimed or discarded.
    bool finish() {
        if (error_ != 0 || !flush()) return false;
        if (calls_.sync(fd_) != 0) return fail(errno);
        const int fd = std::exchange(fd_, -1);
        if (calls_.close(fd) != 0) return fail(errno);
        return true;
    }

    // Removes the temporary name (and closes the file) if it is still there.
    void discard() {
        if (fd_ >= 0) calls_.close(std::exchange(fd_, -1));
        if (!name_.empty()) calls_.unlink_at(dir_, name_.c_str());
        name_.clear();
    }
    // The temporary name is no longer ours to remove (a rename took it).
    void forget_name() { name_.clear(); }
    void take_name_back(std::string name) { name_ = std::move(name); }

    const std::string& name() const { return name_; }
    int error() const { return error_; }
    bool fail(int error) {
        if (error_ == 0) error_ = error;
        return false;
    }

private:
    bool flush() {
        const char* at = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0) {
            const ssize_t written = calls_.write(fd_, at, left);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return fail(written < 0 ? errno : EIO);
            at += written;
            left -= static_cast<std::size_t>(written);
        }
        buffer_.clear();
        return true;
    }

    const FileCalls& calls_;
    int dir_;
    int fd_ = -1;
    std::string name_;
    std::vector<char> buffer_;
    int error_ = 0;
};

class Directory {
public:
    explicit Directory(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), error_(fd_ < 0 ? errno : 0) {}
    ~Directory() {
        if (fd_ >= 0) ::close(fd_);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    int fd() const { return fd_; }
    int error() const { return error_; }

private:
    int fd_;
    int error_;
};

bool name_exists(int dir, const std::string& name) {
    struct stat status {};
    return ::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// How one final name was claimed, for undoing it.
enum class Claim { none, linked, renamed };

struct Claimed {
    Claim how = Claim::none;
    std::string name;
};

// Claims `final_name` for the temporary: a hard link, which never replaces anything; where the file system
// has none, a rename that refuses to replace. EEXIST: someone has that name.
Claim claim(const FileCalls& calls, int dir, TemporaryFile& file, const std::string& final_name, int& error) {
    if (calls.link_at(dir, file.name().c_str(), final_name.c_str()) == 0) return Claim::linked;
    error = errno;
    if (error == EEXIST) return Claim::none;
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS && error != EMLINK) return Claim::none;
    if (calls.rename_no_replace(dir, file.name().c_str(), final_name.c_str()) == 0) {
        file.forget_name();
        return Claim::renamed;
    }
    error = errno;
    return Claim::none;
}

// Gives a claimed name back. A linked name is removed only while it is still our file.
void unclaim(const FileCalls& calls, int dir, TemporaryFile& file, const Claimed& claimed) {
    if (claimed.how == Claim::linked) {
        struct stat ours {};
        struct stat there {};
        if (::fstatat(dir, file.name().c_str(), &ours, AT_SYMLINK_NOFOLLOW) == 0 &&
            ::fstatat(dir, claimed.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && ours.st_ino == there.st_ino &&
            ours.st_dev == there.st_dev) {
            calls.unlink_at(dir, claimed.name.c_str());
        }
    } else if (claimed.how == Claim::renamed) {
        // Back to a fresh temporary name, which the discard then removes.
        std::string back = temporary_name("back-", ".tmp");
        if (calls.rename_no_replace(dir, claimed.name.c_str(), back.c_str()) == 0) file.take_name_back(back);
    }
}

NumberedSave failed(int error) {
    NumberedSave result;
    result.reason = reason_of(error);
    return result;
}

}  // namespace

const FileCalls& system_file_calls() { return real_calls; }

std::string numbered_name(std::string_view stem, int number, std::string_view extension) {
    std::string digits = std::to_string(number);
    if (digits.size() < least_number_digits) digits.insert(0, least_number_digits - digits.size(), '0');
    std::string name(stem);
    name += digits;
    name += extension;
    return name;
}

NumberedSave save_numbered_files(const std::string& directory, std::string_view stem,
                                 const std::vector<NumberedFile>& files, int first_number, const FileCalls& calls,
                                 const std::vector<std::string>& kept_free) {
    const Directory folder(directory);
    if (folder.fd() < 0) return failed(folder.error());

    // Every file complete on the disk under its temporary name before any final name appears.
    std::deque<TemporaryFile> temporaries;  // never moved: each keeps its descriptor and name
    for (const NumberedFile& file : files) {
        TemporaryFile& temporary = temporaries.emplace_back(calls, folder.fd());
        if (!temporary.create(stem, file.extension)) return failed(temporary.error());
        std::string reason;
        const bool written = file.write(temporary, reason);
        if (temporary.error() != 0) return failed(temporary.error());
        if (!written) {
            NumberedSave result;
            result.reason = reason.empty() ? "the file could not be written" : reason;
            return result;
        }
        if (!temporary.finish()) return failed(temporary.error());
    }

    for (int number = first_number; number > 0 && number < std::numeric_limits<int>::max(); ++number) {
        std::vector<std::string> names;
        bool taken = false;
        for (const NumberedFile& file : files) {
            names.push_back(numbered_name(stem, number, file.extension));
            taken = taken || name_exists(folder.fd(), names.back());
        }
        for (const std::string& extension : kept_free)
            taken = taken || name_exists(folder.fd(), numbered_name(stem, number, extension));
        if (taken) continue;

        // The names in the files' order, the same in every saver, so two savers meeting at one number never
        // hold one name each for long: the later one finds the first name taken and moves on.
        std::vector<Claimed> claimed;
        int error = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Claim how = claim(calls, folder.fd(), temporaries[i], names[i], error);
            if (how == Claim::none) break;
            claimed.push_back(Claimed{how, names[i]});
        }
        if (claimed.size() == files.size()) {
            for (TemporaryFile& temporary : temporaries) temporary.discard();
            ::fsync(folder.fd());  // the new names themselves on the disk; a failure here loses nothing named
            NumberedSave result;
            result.ok = true;
            result.number = number;
            result.names = std::move(names);
            return result;
        }
        for (std::size_t i = claimed.size(); i-- > 0;) unclaim(calls, folder.fd(), temporaries[i], claimed[i]);
        if (error != EEXIST) return failed(error);
    }
    return failed(EEXIST);
}
