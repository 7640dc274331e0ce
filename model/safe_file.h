// Saving files beside other people's without ever losing, mixing or following anything. Every file of a save
// is streamed by its own writer into a temporary file created exclusively under a unique name in the target
// folder; then the set claims one number for all its final names, without replacing anything there at that
// moment, moving on to the next number when another program got there first. POSIX (Linux); no GL.
//
// Left out on purpose:
// - the target folder itself is followed if it is a link (it is the user's own choice of place);
// - nothing is ever renamed over an existing name, so an old file is never updated in place.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where a writer puts its bytes, a piece at a time. A false return means the bytes did not go anywhere and
// the writer should stop; the sink keeps the reason.
class ByteSink {
public:
    virtual bool put(const char* data, std::size_t size) = 0;
    bool put(std::string_view text) { return put(text.data(), text.size()); }

protected:
    ~ByteSink() = default;
};

// A sink that keeps everything in one string, for small files and for tests.
class StringSink final : public ByteSink {
public:
    using ByteSink::put;
    bool put(const char* data, std::size_t size) override {
        text.append(data, size);
        return true;
    }
    std::string text;
};

// One file of a numbered set: "<stem><number><extension>", its bytes streamed by `write`. A writer returns
// false when it gave up; if the sink did not fail first, it says why in `reason`.
struct NumberedFile {
    std::string extension;  // ".png", with its dot
    std::function<bool(ByteSink& sink, std::string& reason)> write;
};

struct NumberedSave {
    bool ok = false;
    int number = 0;                  // when ok: the number all the names share
    std::vector<std::string> names;  // when ok: the final names, in the order of the files
    std::string reason;              // when not ok: the system's reason or the writer's
};

// The system calls the saving makes, replaceable so that tests can make any one of them fail. All names are
// relative to the folder's descriptor `dir`.
struct FileCalls {
    int (*open_at)(int dir, const char* name, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*sync)(int fd);
    int (*close)(int fd);
    int (*link_at)(int dir, const char* from, const char* to);            // fails with EEXIST when taken
    int (*rename_no_replace)(int dir, const char* from, const char* to);  // likewise; for file systems
                                                                          // without hard links
    int (*unlink_at)(int dir, const char* name);
};
const FileCalls& system_file_calls();

constexpr int least_number_digits = 3;  // 001; 1000 and on take more digits
// "orvandel-" 7 ".png" -> "orvandel-007.png"
std::string numbered_name(std::string_view stem, int number, std::string_view extension);

// Writes every file of `files` into `directory` and names them all with the first number from `first_number`
// up for which every name is free. A failure at any step leaves no file of this save behind, and no call
// ever blocks on, writes through or replaces something that was there. Bytes reach the files in pieces of
// at most save_buffer_bytes, so a writer never needs its whole file in memory.
// A number is passed over too while a file of it with one of the `kept_free` endings (".glb") exists, though
// no such file is written: a save of fewer kinds keeps one number to one save.
constexpr std::size_t save_buffer_bytes = std::size_t{1} << 20;
NumberedSave save_numbered_files(const std::string& directory, std::string_view stem,
                                 const std::vector<NumberedFile>& files, int first_number = 1,
                                 const FileCalls& calls = system_file_calls(),
                                 const std::vector<std::string>& kept_free = {});
