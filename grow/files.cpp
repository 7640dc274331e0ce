// Whole files or none: each output is written under a temporary name beside its place and renamed there when
// complete, so a failure (disk full, no permission) leaves no partial file. Needs only POSIX.
#include "grow/grow.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

std::string write_whole_file(const std::string& path, const std::string& bytes) {
    // The process id keeps two runs writing into one folder from sharing a temporary file.
    const std::string temporary = path + ".tmp" + std::to_string(static_cast<long>(getpid()));
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) return std::strerror(errno);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    int error = written ? 0 : errno;
    if (std::fflush(file) != 0 && error == 0) error = errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (!written && error == 0) error = EIO;
    if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error == 0) return {};
    std::remove(temporary.c_str());
    return std::strerror(error);
}
