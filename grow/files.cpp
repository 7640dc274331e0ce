// Whole files or none: each output is streamed into a temporary name beside its place and renamed there when
// complete, so a failure (disk full, no permission) leaves no partial file. Needs POSIX and model/'s sink.
#include "grow/grow.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Keeps the first write error; after it takes nothing more.
class FileSink final : public ByteSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    using ByteSink::put;
    bool put(const char* data, std::size_t size) override {
        if (error_ != 0) return false;
        if (std::fwrite(data, 1, size, file_) == size) return true;
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    int error() const { return error_; }

private:
    std::FILE* file_;
    int error_ = 0;
};

}  // namespace

std::string write_whole_file(const std::string& path, const std::function<bool(ByteSink&)>& write) {
    // The process id keeps two runs writing into one folder from sharing a temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return std::strerror(errno);
    FileSink sink(file);
    errno = 0;
    const bool written = write(sink);
    int error = sink.error();
    if (!written && error == 0) error = EIO;  // the writer gave up without a failed write
    if (std::fflush(file) != 0 && error == 0) error = errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) return {};
    std::remove(temporary.c_str());
    return std::strerror(error);
}

std::string write_whole_file(const std::string& path, const std::string& bytes) {
    return write_whole_file(path, [&](ByteSink& sink) { return sink.put(bytes); });
}
