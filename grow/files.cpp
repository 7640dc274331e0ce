// Whole files or none: each output is streamed into a temporary name beside its place and renamed there when
// complete, so a failure (disk full, no permission) leaves no partial file. The temporary in hand is known to
// the interrupt handler, which removes it and ends the worker at once, so Ctrl+C never waits for a big file.
// Each file's SHA-256 is taken as it is written (OpenSSL's libcrypto). Needs POSIX and model/'s sink.
#include "grow/grow.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The temporary file in hand, for the interrupt handler: the only state a signal handler may reach, so it
// lives here and nowhere else. `armed` is set after the name is complete and before the file is made, and
// cleared after the file is renamed or removed; a handler that finds a name already gone removes nothing.
char temporary_in_hand[PATH_MAX];
volatile std::sig_atomic_t temporary_armed = 0;

extern "C" void abandon_and_end(int signal) {
    if (temporary_armed != 0) unlink(temporary_in_hand);
    _exit(exit_interrupted_base + signal);
}

// Keeps the first write error; after it takes nothing more. Hashes what it writes.
class FileSink final : public ByteSink {
public:
    explicit FileSink(std::FILE* file) : file_(file), digest_(EVP_MD_CTX_new()) {
        if (digest_ == nullptr || EVP_DigestInit_ex(digest_, EVP_sha256(), nullptr) != 1) error_ = ENOMEM;
    }
    ~FileSink() { EVP_MD_CTX_free(digest_); }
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
        EVP_DigestUpdate(digest_, data, size);
        return true;
    }
    int error() const { return error_; }
    void finish(WrittenFile& written) {
        written.bytes = bytes_;
        unsigned int length = 0;
        EVP_DigestFinal_ex(digest_, written.sha256.data(), &length);
    }

private:
    std::FILE* file_;
    EVP_MD_CTX* digest_;
    std::uint64_t bytes_ = 0;
    int error_ = 0;
};

}  // namespace

void abandon_files_on_interrupt() {
    struct sigaction action {};
    action.sa_handler = abandon_and_end;
    sigemptyset(&action.sa_mask);
    for (const int signal : interrupt_signals) sigaction(signal, &action, nullptr);
}

std::string temporary_name(const std::string& path, long process) { return path + ".tmp" + std::to_string(process); }

std::string write_whole_file(const std::string& path, const std::function<bool(ByteSink&)>& write,
                             WrittenFile* written) {
    // The process id keeps two runs writing into one folder from sharing a temporary file.
    const std::string temporary = temporary_name(path, static_cast<long>(getpid()));
    if (temporary.size() >= sizeof temporary_in_hand) return std::strerror(ENAMETOOLONG);
    temporary_armed = 0;
    std::memcpy(temporary_in_hand, temporary.c_str(), temporary.size() + 1);
    temporary_armed = 1;
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        temporary_armed = 0;
        return std::strerror(errno);
    }
    int error = 0;
    {
        FileSink sink(file);
        errno = 0;
        const bool complete = write(sink);
        error = sink.error();
        if (!complete && error == 0) error = EIO;  // the writer gave up without a failed write
        if (written != nullptr) sink.finish(*written);
    }
    if (std::fflush(file) != 0 && error == 0) error = errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) std::remove(temporary.c_str());
    temporary_armed = 0;
    return error == 0 ? std::string() : std::strerror(error);
}

std::string write_whole_file(const std::string& path, const std::string& bytes, WrittenFile* written) {
    return write_whole_file(path, [&](ByteSink& sink) { return sink.put(bytes); }, written);
}
