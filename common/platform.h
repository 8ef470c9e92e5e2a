#ifndef FILTERS_PLATFORM_H
#define FILTERS_PLATFORM_H

// The few operating-system calls the filter loop makes. One source file per
// platform implements them (platform_posix.cc, platform_windows.cc); nothing
// else in the programs knows which system it runs on.
//
// Descriptors are plain ints. A call that fails returns -1 (or false) and
// leaves the reason in errno, which error_text() turns into words.

#include <cstddef>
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
// is told that it will be read once from start to end.
int open_input(const std::string& path);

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

// ---- an output file that replaces FILE only when it is complete ----------

// Creates a new, empty temporary file in the folder of `target`, with the
// permissions of `target` if it exists. Returns the descriptor and sets
// `temp` to its name. From the moment the file exists until replace() or
// remove() is called for it, an interrupt, a terminate request or a hang-up
// removes it before the program ends as it would have.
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
