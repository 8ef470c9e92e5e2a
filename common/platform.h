#ifndef FILTERS_PLATFORM_H
#define FILTERS_PLATFORM_H

// The few operating-system calls the filter loop makes. One source file per
// platform implements them (platform_posix.cc, platform_windows.cc); nothing
// else in the programs knows which system it runs on.
//
// Descriptors are plain ints. A call that fails returns -1 (or false) and
// leaves the reason in errno, which error_text() turns into words.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace filters::platform {

inline constexpr int kStdin = 0;
inline constexpr int kStdout = 1;

// Called once at start-up, before anything is opened. Each of descriptors
// 0, 1 and 2 that is closed gets the null device, opened in the direction
// that makes its use fail (so a file opened later never lands on standard
// output, and a write to a closed standard output still fails); where the
// system has text-mode streams, the standard streams are made binary.
void prepare_std_streams();

// The command line as UTF-8 strings, the program's name first. Where the
// shell leaves wildcards to the program (Windows), operands with wildcards
// are expanded here.
std::vector<std::string> arguments(int argc, char** argv);

// Opens a file for reading, in binary mode. On a regular file the system
// is told that it will be read once from start to end. A folder is not
// opened: it fails with EISDIR.
int open_input(const std::string& path);

// True when reading `in` would read what is written to `out`: both are the
// same regular file, it is not empty, and `in` has not been read to its
// end. Reading on would read the program's own output until the disk is
// full.
bool reads_own_output(int in, int out);

// One read or write of at most `n` bytes, retried after interruptions. A
// descriptor in non-blocking mode may fail with EAGAIN (or EWOULDBLOCK):
// wait_ready() and call again. A write may write fewer bytes than asked.
long read(int fd, char* buf, std::size_t n);
long write(int fd, const char* buf, std::size_t n);

enum class Direction { in, out };
// Waits until `fd` can be read from or written to without EAGAIN. Errors
// and hang-ups count as ready: the next read or write reports them.
void wait_ready(int fd, Direction dir);

int close(int fd);

// When `fd` is a pipe that holds less than `size` bytes, asks the system to
// let it hold `size`, so that one write of that size need not wait for the
// reader several times. Never shrinks a pipe, never grows it beyond `size`
// (pipe buffers count against a per-user limit), and ignores a refusal.
void fit_pipe(int fd, std::size_t size);

// The text of an errno value. It allocates nothing, so that it can report
// that memory ran out.
const char* error_text(int err);

// True when a failed write means that the reader of a pipe has gone and
// the system sent no signal that ends the program (Windows has none): the
// run then ends without a message.
bool reader_gone(int err);

// ---- what stands where an output FILE is to go ----------------------------

// Which file an existing one is: device and inode on POSIX, volume serial
// number and file index on Windows.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};

enum class Kind {
    absent,    // nothing: the file is created
    regular,   // a regular file: replaced through a temporary file
    direct,    // a FIFO or a device (NUL, CON): opened and written as it is
    directory,
    socket,
    other,
};

struct Target {
    Kind kind = Kind::absent;
    // Where the file is, symbolic links followed: the temporary file goes
    // beside it and replaces it. For a dangling link, where it points.
    std::string path;
    FileId id;              // of a regular file
    bool on_stdout = false; // a regular file that is open on standard output
};

// The identity of the open file `fd`; false if it is no regular file.
bool file_id(int fd, FileId& id);

// Looks at what stands at `path`, following symbolic links. Fails, with
// errno, only when the path cannot be looked up (a folder on the way that
// is not one, no permission to search it, a loop of links).
bool inspect(const std::string& path, Target& target);

// Opens a FIFO or a device for writing.
int open_direct(const std::string& path);

// The folder that holds `path`, as a name to show: "." for a name without
// a folder.
std::string folder_of(const std::string& path);

// ---- an output file that replaces FILE only when it is complete ----------

// Creates a new, empty temporary file in the folder of `target` (a path
// with its links followed), with the owner and group of `target` where the
// program may give them, and then its permissions; those a new file gets
// when there is no `target`. Returns the descriptor and sets `temp` to its
// name. From the moment the file exists until replace() or remove() is
// called for it, every signal that would end the program (on Windows, the
// console's Ctrl+C and close events) removes it before the program ends as
// it would have.
int create_temp_beside(const std::string& target, std::string& temp);
// Flushes what was written to `fd` to the disk.
bool sync(int fd);
// Puts the temporary file `temp` in the place of `target`, replacing it.
bool replace(const std::string& temp, const std::string& target);
// Removes the temporary file `temp`.
bool remove(const std::string& temp);
// Removes the temporary file that an interrupt would remove now, if there
// is one. Allocates nothing: for a program that must end at once.
void remove_pending_temp();

} // namespace filters::platform

#endif
