// Whole trees or none: a worker streams each file of its tree into a temporary name beside its place and keeps
// it there; the parent renames the tree's files into place when the whole tree is done and writes its manifest
// line, so no file is ever in place that the manifest does not list. The worker's temporaries are known to its
// interrupt handler, which removes them and ends the worker at once, so Ctrl+C never waits for a big file.
// Each file's digest is taken as it is written: SHA-256 from OpenSSL's libcrypto, XXH3-128 from libxxhash.
// Needs POSIX and model/'s sink.
#include "grow/grow.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <xxhash.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The temporary files of the tree in hand, for the interrupt handler: the only state a signal handler may
// reach, so it lives here and nowhere else. A name is complete before it is counted, and the count is lowered
// before a name is reused; a handler that finds a name already gone removes nothing.
char temporaries_in_hand[most_files_a_tree][PATH_MAX];
volatile std::sig_atomic_t temporaries_count = 0;
// The output folder, open, and the ending of this process's temporary names (".tmp1234"): when the parent is
// gone, the files handed over to it are removed too, as nothing will place them. (A parent that is there
// places them, or removes them once it is interrupted itself.)
int folder_descriptor = -1;
pid_t parent_process = 0;
char own_ending[32];
std::size_t own_ending_length = 0;

constexpr std::size_t directory_buffer_bytes = 4096;

// Removes every file of the folder whose name ends with this process's temporary ending. Only system calls:
// it runs in a signal handler.
void remove_own_temporaries() {
    if (folder_descriptor < 0 || lseek(folder_descriptor, 0, SEEK_SET) != 0) return;
    alignas(8) char buffer[directory_buffer_bytes];
    for (;;) {
        const long got = syscall(SYS_getdents64, folder_descriptor, buffer, sizeof buffer);
        if (got <= 0) return;
        for (long at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            at += entry->d_reclen;
            const std::size_t length = std::strlen(entry->d_name);
            if (length > own_ending_length &&
                std::memcmp(entry->d_name + length - own_ending_length, own_ending, own_ending_length) == 0) {
                unlinkat(folder_descriptor, entry->d_name, 0);
            }
        }
    }
}

extern "C" void abandon_and_end(int signal) {
    for (std::sig_atomic_t i = 0; i < temporaries_count; ++i) unlink(temporaries_in_hand[i]);
    if (getppid() != parent_process) remove_own_temporaries();
    _exit(exit_interrupted_base + signal);
}

// Keeps the first write error; after it takes nothing more. Takes the digest of what it writes.
class FileSink final : public ByteSink {
public:
    FileSink(std::FILE* file, FileDigest digest) : file_(file), kind_(digest) {
        if (kind_ == FileDigest::sha256) {
            sha256_ = EVP_MD_CTX_new();
            if (sha256_ == nullptr || EVP_DigestInit_ex(sha256_, EVP_sha256(), nullptr) != 1) error_ = ENOMEM;
        } else if (kind_ == FileDigest::xxh128) {
            xxh128_ = XXH3_createState();
            if (xxh128_ == nullptr || XXH3_128bits_reset(xxh128_) != XXH_OK) error_ = ENOMEM;
        }
    }
    ~FileSink() {
        EVP_MD_CTX_free(sha256_);
        XXH3_freeState(xxh128_);
    }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    using ByteSink::put;
    bool put(const char* data, std::size_t size) override {
        if (error_ != 0) return false;
        if (std::fwrite(data, 1, size, file_) != size) {
            error_ = errno != 0 ? errno : EIO;
            return false;
        }
        bytes_ += size;
        if (sha256_ != nullptr) EVP_DigestUpdate(sha256_, data, size);
        if (xxh128_ != nullptr) XXH3_128bits_update(xxh128_, data, size);
        return true;
    }
    int error() const { return error_; }
    void finish(WrittenFile& written) {
        written.bytes = bytes_;
        written.digest = {};
        if (sha256_ != nullptr) {
            unsigned int length = 0;
            EVP_DigestFinal_ex(sha256_, written.digest.data(), &length);
        }
        if (xxh128_ != nullptr) {
            XXH128_canonical_t canonical;
            XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(xxh128_));
            static_assert(sizeof canonical.digest <= sizeof written.digest);
            std::memcpy(written.digest.data(), canonical.digest, sizeof canonical.digest);
        }
    }

private:
    std::FILE* file_;
    FileDigest kind_;
    EVP_MD_CTX* sha256_ = nullptr;
    XXH3_state_t* xxh128_ = nullptr;
    std::uint64_t bytes_ = 0;
    int error_ = 0;
};

}  // namespace

void abandon_files_on_interrupt(const std::string& folder) {
    folder_descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    parent_process = getppid();
    const std::string ending = temporary_name("", static_cast<long>(getpid()));
    own_ending_length = std::min(ending.size(), sizeof own_ending - 1);
    std::memcpy(own_ending, ending.c_str(), own_ending_length);
    struct sigaction action {};
    action.sa_handler = abandon_and_end;
    sigemptyset(&action.sa_mask);
    for (const int signal : interrupt_signals) sigaction(signal, &action, nullptr);
}

std::string temporary_name(const std::string& path, long process) { return path + ".tmp" + std::to_string(process); }

std::string write_temporary_file(const std::string& path, const std::function<bool(ByteSink&)>& write,
                                 WrittenFile* written, FileDigest digest) {
    // The process id keeps two runs writing into one folder from sharing a temporary file, and tells the
    // parent (and a later run) whose it is.
    const std::string temporary = temporary_name(path, static_cast<long>(getpid()));
    const std::sig_atomic_t slot = temporaries_count;
    assert(slot < static_cast<std::sig_atomic_t>(most_files_a_tree));
    if (temporary.size() >= PATH_MAX) return std::strerror(ENAMETOOLONG);
    std::memcpy(temporaries_in_hand[slot], temporary.c_str(), temporary.size() + 1);
    temporaries_count = slot + 1;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        const int error = errno;
        temporaries_count = slot;
        return std::strerror(error);
    }
    int error = 0;
    {
        FileSink sink(file, written != nullptr ? digest : FileDigest::none);
        errno = 0;
        const bool complete = write(sink);
        error = sink.error();
        if (!complete && error == 0) error = EIO;  // the writer gave up without a failed write
        if (written != nullptr) sink.finish(*written);
    }
    if (std::fflush(file) != 0 && error == 0) error = errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error != 0) {
        std::remove(temporary.c_str());
        temporaries_count = slot;
    }
    return error == 0 ? std::string() : std::strerror(error);
}

void drop_temporaries() {
    while (temporaries_count > 0) {
        const std::sig_atomic_t last = temporaries_count - 1;
        unlink(temporaries_in_hand[last]);
        temporaries_count = last;
    }
}

void hand_over_temporaries() { temporaries_count = 0; }
