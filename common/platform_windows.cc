// The calls of platform.h on Windows, through the descriptors of the C
// runtime (msvcrt). Every descriptor is binary: text mode would turn LF
// into CR LF on output and end the input at the first Ctrl-Z. File names
// are UTF-8 inside the programs and UTF-16 towards the system, so that any
// name a script uses opens. Wildcards in operands are expanded here, since
// cmd and PowerShell pass them to the program as typed.
#include "platform.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace filters::platform {
namespace {

// The most one _read or _write is asked for: they count in an int.
constexpr std::size_t kMaxTransfer = INT_MAX;
// Attempts at a temporary name before giving up.
constexpr int kTempAttempts = 100;
// The pause before retrying a call that would have blocked.
constexpr DWORD kRetryPauseMs = 1;

// ---- UTF-8 and UTF-16 ---------------------------------------------------

// False, with errno set, when `s` is not valid UTF-8 or too long.
bool widen(const std::string& s, std::wstring& w)
{
    w.clear();
    if (s.empty())
        return true;
    if (s.size() > static_cast<std::size_t>(INT_MAX)) {
        errno = ENAMETOOLONG;
        return false;
    }
    const int len = static_cast<int>(s.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), len, nullptr, 0);
    if (n <= 0) {
        errno = ENOENT; // no file has a name that is not text
        return false;
    }
    w.resize(static_cast<std::size_t>(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, s.data(), len, w.data(), n);
    return true;
}

std::string narrow(const std::wstring& w)
{
    if (w.empty())
        return {};
    const int len = static_cast<int>(w.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), len, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(std::max(n, 0)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), len, s.data(), n, nullptr, nullptr);
    return s;
}

// ---- errors ---------------------------------------------------------------

// The errno value for a system error code, as the C runtime would choose it
// for the calls made here directly.
int errno_of(DWORD err)
{
    switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME: // such as a wildcard that matched nothing
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
        return EPIPE;
    default:
        return EIO;
    }
}

// `path` made absolute, or as it is if that fails.
std::wstring full_path(const std::wstring& path)
{
    const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return path;
    std::wstring full(n, L'\0');
    const DWORD len = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    if (len == 0 || len >= n)
        return path;
    full.resize(len);
    return full;
}

// A descriptor for a handle; the handle is closed if none can be made.
int descriptor(HANDLE h, int flags)
{
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), flags);
    if (fd < 0) {
        const int err = errno;
        CloseHandle(h);
        errno = err;
    }
    return fd;
}

// ---- the command line -----------------------------------------------------

struct Word {
    std::wstring text;
    bool wildcard = false; // holds '*' or '?' outside quotes
};

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Splits the command line by the rules of the C runtime: blanks separate
// words except inside double quotes; 2n backslashes before a quote give n
// backslashes and the quote opens or closes a quoted part, 2n+1 give n and
// a literal quote; "" inside quotes is a literal quote; other backslashes
// are literal. The program's name, first, ends at the next blank or, when
// it begins with a quote, at the next quote.
std::vector<Word> split_command_line(const wchar_t* p)
{
    std::vector<Word> words;
    Word name;
    if (*p == L'"') {
        for (++p; *p && *p != L'"'; ++p)
            name.text += *p;
        if (*p)
            ++p;
    } else {
        for (; *p && !is_blank(*p); ++p)
            name.text += *p;
    }
    words.push_back(name);

    for (;;) {
        while (is_blank(*p))
            ++p;
        if (!*p)
            break;
        Word w;
        bool quoted = false;
        while (*p && (quoted || !is_blank(*p))) {
            if (*p == L'\\') {
                std::size_t n = 0;
                for (; *p == L'\\'; ++p)
                    ++n;
                if (*p == L'"') {
                    w.text.append(n / 2, L'\\');
                    if (n % 2) {
                        w.text += L'"';
                        ++p;
                    }
                } else {
                    w.text.append(n, L'\\');
                }
                continue;
            }
            if (*p == L'"') {
                if (quoted && p[1] == L'"') {
                    w.text += L'"';
                    p += 2;
                    continue;
                }
                quoted = !quoted;
                ++p;
                continue;
            }
            if (!quoted && (*p == L'*' || *p == L'?'))
                w.wildcard = true;
            w.text += *p++;
        }
        words.push_back(std::move(w));
    }
    return words;
}

// The names that `pattern` matches in its folder, each with the folder as
// the pattern spells it, in a fixed order (the system lists them in the
// order of the folder, which differs between file systems). None if
// nothing matches.
std::vector<std::wstring> expand(const std::wstring& pattern)
{
    std::wstring folder;
    const std::size_t slash = pattern.find_last_of(L"\\/");
    if (slash != std::wstring::npos)
        folder = pattern.substr(0, slash + 1);
    else if (pattern.size() >= 2 && pattern[1] == L':')
        folder = pattern.substr(0, 2);

    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);

    // Without regard to case, as Windows compares names; ties by code unit.
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        const int c = _wcsicmp(a.c_str(), b.c_str());
        return c != 0 ? c < 0 : a < b;
    });
    for (auto& name : names)
        name = folder + name;
    return names;
}

// ---- removing the temporary file on an interrupt ---------------------------

// The console event handler runs on a thread of its own. The lock keeps it
// from looking at the temporary file while the file is being created,
// replaced or removed, so it removes a file that exists, or none: never
// one that is already FILE, and never too early for one being created.
SRWLOCK temp_lock = SRWLOCK_INIT;
// The temporary file, empty when there is none. Never freed: the handler
// may run while the program's static objects are being destroyed.
std::wstring& live_temp()
{
    static auto* name = new std::wstring;
    return *name;
}

class TempLock {
public:
    TempLock() { AcquireSRWLockExclusive(&temp_lock); }
    ~TempLock() { ReleaseSRWLockExclusive(&temp_lock); }
    TempLock(const TempLock&) = delete;
    TempLock& operator=(const TempLock&) = delete;
};

void remove_live_temp()
{
    TempLock lock;
    if (!live_temp().empty())
        DeleteFileW(live_temp().c_str());
    live_temp().clear();
}

BOOL WINAPI on_console_event(DWORD event)
{
    remove_live_temp();
    // Ctrl+C and Ctrl+Break end the program as the system's own handler
    // does (which wine does not imitate in the exit status); a closed
    // window, logoff and shutdown go on to the system's handler.
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        ExitProcess(STATUS_CONTROL_C_EXIT);
    return FALSE;
}

// After a failed _write on `fd`: true when the reader of the pipe has gone.
// Windows reports ERROR_NO_DATA ("the pipe is being closed") or
// ERROR_BROKEN_PIPE, which the runtime turns into EINVAL or EPIPE; wine
// also ERROR_PIPE_NOT_CONNECTED, or, when the reader goes in the middle of
// a write, EINVAL with no system error at all.
bool broken_pipe(int fd)
{
    if (errno == EPIPE)
        return true;
    if (errno != EINVAL)
        return false;
    switch (_doserrno) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
        return true;
    case 0:
        return GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_PIPE;
    default:
        return false;
    }
}

} // namespace

void prepare_std_streams()
{
    // A failing open is reported, not shown as a dialog box (a drive
    // without a disk).
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    for (int fd = 0; fd <= 2; ++fd) {
        const std::intptr_t h = _get_osfhandle(fd);
        // -2: the C runtime's mark for a standard stream with no handle.
        if (h == -1 || h == -2 || h == 0) {
            const int null = _wopen(L"NUL", (fd == 0 ? _O_WRONLY : _O_RDONLY) | _O_BINARY);
            if (null >= 0 && null != fd) {
                _dup2(null, fd);
                _close(null);
            }
        }
        _setmode(fd, _O_BINARY);
    }
}

std::vector<std::string> arguments(int, char**)
{
    // The C runtime's argv is in the ANSI code page, which cannot spell
    // every file name: the wide command line can.
    std::vector<std::string> args;
    const std::vector<Word> words = split_command_line(GetCommandLineW());
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0 && words[i].wildcard) {
            const std::vector<std::wstring> names = expand(words[i].text);
            for (const auto& name : names)
                args.push_back(narrow(name));
            if (!names.empty())
                continue;
        }
        // No match: the word stays as typed, and opening it reports it.
        args.push_back(narrow(words[i].text));
    }
    return args;
}

int open_input(const std::string& path)
{
    std::wstring wpath;
    if (!widen(path, wpath))
        return -1;
    // Shared for deleting too, which the runtime's own open does not allow:
    // `prog -o FILE FILE` then replaces FILE even while it is still open.
    // Sequential scan is the system's read-ahead hint.
    HANDLE h = CreateFileW(wpath.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = GetLastError();
        // A folder cannot be opened as a file at all: say what it is.
        const DWORD attrs = GetFileAttributesW(wpath.c_str());
        const bool folder = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
        errno = folder ? EISDIR : errno_of(err);
        return -1;
    }
    return descriptor(h, _O_RDONLY | _O_BINARY);
}

namespace {

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// What tells one file on a disk from another.
struct DiskFile {
    bool volume_known = false;
    DWORD volume = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    FILETIME written{};
};

FILETIME filetime_of(const LARGE_INTEGER& t)
{
    FILETIME f;
    f.dwLowDateTime = static_cast<DWORD>(t.QuadPart & 0xffffffff);
    f.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(t.QuadPart) >> 32);
    return f;
}

// False for anything but a file on a disk (a folder, a pipe, a device).
bool disk_file(HANDLE h, DiskFile& f)
{
    if (h == INVALID_HANDLE_VALUE || h == nullptr || GetFileType(h) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) {
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            return false;
        f.volume_known = true;
        f.volume = info.dwVolumeSerialNumber;
        f.index = static_cast<std::uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
        f.size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
        f.written = info.ftLastWriteTime;
        return true;
    }
    // wine answers no volume for a file that a Unix shell opened as a
    // standard stream, though it knows the file's index and times.
    FILE_ID_INFO id;
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id) ||
        !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
        standard.Directory)
        return false;
    std::memcpy(&f.index, id.FileId.Identifier, sizeof f.index);
    f.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    f.written = filetime_of(basic.LastWriteTime);
    return true;
}

// The same file: the same index on the same volume. Where a volume is not
// known, the same index, size and time of the last write.
bool same_file(const DiskFile& a, const DiskFile& b)
{
    if (a.index != b.index)
        return false;
    if (a.volume_known && b.volume_known)
        return a.volume == b.volume;
    return a.size == b.size && CompareFileTime(&a.written, &b.written) == 0;
}

} // namespace

bool reads_own_output(int in, int out)
{
    DiskFile i, o;
    if (!disk_file(handle_of(in), i) || !disk_file(handle_of(out), o) || !same_file(i, o) ||
        i.size == 0)
        return false;
    const long long at = _lseeki64(in, 0, SEEK_CUR);
    return at >= 0 && static_cast<std::uint64_t>(at) < i.size;
}

namespace {

// The path a handle's file has, its links followed; the prefix of long
// paths is dropped where a plain drive path means the same. `fallback` if
// the system cannot say.
std::wstring final_path(HANDLE h, const std::wstring& fallback)
{
    const DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
    if (n == 0)
        return fallback;
    std::wstring path(n, L'\0');
    const DWORD len = GetFinalPathNameByHandleW(h, path.data(), n, FILE_NAME_NORMALIZED);
    if (len == 0 || len >= n)
        return fallback;
    path.resize(len);
    const std::wstring prefix = L"\\\\?\\";
    if (path.starts_with(prefix) && path.size() >= prefix.size() + 2 && path[prefix.size() + 1] == L':')
        path.erase(0, prefix.size());
    return path;
}

} // namespace

bool inspect(const std::string& path, Target& target)
{
    target = Target{};
    std::wstring wpath;
    if (!widen(path, wpath))
        return false;
    // Opened only to ask what it is: a device (NUL, CON) or a pipe, a
    // folder, or a file on a disk, its links followed. CON opens only for
    // reading or writing.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE h = CreateFileW(wpath.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    DWORD err = h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (h == INVALID_HANDLE_VALUE && err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) {
        h = CreateFileW(wpath.c_str(), GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            h = CreateFileW(wpath.c_str(), FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    if (h == INVALID_HANDLE_VALUE) {
        err = GetLastError();
        // Nothing there, or no folder for it: the file is created, and
        // creating it reports a missing folder.
        if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) {
            target.kind = Kind::absent;
            target.path = path;
            return true;
        }
        errno = errno_of(err);
        return false;
    }
    target.path = path;
    const DWORD type = GetFileType(h);
    BY_HANDLE_FILE_INFORMATION info;
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
        target.kind = Kind::direct;
    } else if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) {
        target.kind = Kind::other;
    } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        target.kind = Kind::directory;
    } else {
        target.kind = Kind::regular;
        DiskFile file, out;
        if (disk_file(h, file)) {
            target.id = {file.volume, file.index};
            target.on_stdout = disk_file(handle_of(kStdout), out) && same_file(file, out);
        }
        if (GetFileAttributesW(wpath.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT)
            target.path = narrow(final_path(h, wpath));
    }
    CloseHandle(h);
    return true;
}

bool file_id(int fd, FileId& id)
{
    DiskFile file;
    if (!disk_file(handle_of(fd), file))
        return false;
    id = {file.volume, file.index};
    return true;
}

int open_direct(const std::string& path)
{
    std::wstring wpath;
    if (!widen(path, wpath))
        return -1;
    HANDLE h = CreateFileW(wpath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        errno = errno_of(GetLastError());
        return -1;
    }
    return descriptor(h, _O_WRONLY | _O_BINARY);
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    const bool drive = path.size() >= 2 && path[1] == ':';
    if (slash == std::string::npos)
        return drive ? path.substr(0, 2) : ".";
    // The root of a drive, or of the current drive, is the root itself.
    if (slash == 0 || (drive && slash == 2))
        return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

long read(int fd, char* buf, std::size_t n)
{
    const int r = _read(fd, buf, static_cast<unsigned>(std::min(n, kMaxTransfer)));
    // A pipe in no-wait mode with nothing in it: the runtime says EINVAL.
    if (r < 0 && errno == EINVAL && _doserrno == ERROR_NO_DATA)
        errno = EAGAIN;
    return r;
}

long write(int fd, const char* buf, std::size_t n)
{
    // wine may fail a write to a pipe whose reader has gone without saying
    // why: the runtime must not take the error of an earlier call for it.
    SetLastError(ERROR_SUCCESS);
    const int r = _write(fd, buf, static_cast<unsigned>(std::min(n, kMaxTransfer)));
    if (r < 0 && broken_pipe(fd))
        errno = EPIPE;
    return r;
}

void wait_ready(int, Direction)
{
    // Windows has no poll() for pipes and consoles. Only a pipe in the rare
    // no-wait mode reports that a call would block; a short pause before
    // the retry keeps the loop from spinning.
    Sleep(kRetryPauseMs);
}

int close(int fd) { return _close(fd); }

void fit_pipe(int, std::size_t)
{
    // A Windows pipe gets its buffer size from the program that creates
    // it; the other end cannot change it.
}

const char* error_text(int err)
{
    // The runtime's own table: strerror() would allocate its buffer.
    if (err >= 0 && err < _sys_nerr)
        return _sys_errlist[err];
    return "Unknown error";
}

bool reader_gone(int err) { return err == EPIPE; }

int create_temp_beside(const std::string& target, std::string& temp)
{
    std::wstring wtarget;
    if (!widen(target, wtarget))
        return -1;
    // Ctrl+C, Ctrl+Break, a closed console window, logoff and shutdown.
    static const bool handler_set = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
    (void)handler_set;
    // The name of FILE with a suffix unique to this process and attempt,
    // in FILE's folder, so that the rename stays on one volume.
    const unsigned long start = GetCurrentProcessId() * 7919UL + GetTickCount();
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        wchar_t suffix[32];
        std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L".%08lx.tmp",
                      (start + static_cast<unsigned long>(attempt)) & 0xffffffffUL);
        const std::wstring wtemp = wtarget + suffix;
        TempLock lock;
        // Shared for deleting: the console event handler removes it while
        // it is open.
        HANDLE h = CreateFileW(wtemp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD err = GetLastError();
            if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS)
                continue;
            errno = errno_of(err);
            return -1;
        }
        const int fd = descriptor(h, _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            const int e = errno;
            DeleteFileW(wtemp.c_str());
            errno = e;
            return -1;
        }
        live_temp() = wtemp;
        temp = narrow(wtemp);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool sync(int fd) { return _commit(fd) == 0; }

bool replace(const std::string& temp, const std::string& target)
{
    std::wstring wtemp, wtarget;
    if (!widen(temp, wtemp) || !widen(target, wtarget))
        return false;
    const std::wstring full_target = full_path(wtarget), full_temp = full_path(wtemp);
    TempLock lock;
    // ReplaceFileW keeps what Windows counts as an existing file's
    // permissions: its access rules, attributes and creation time. It is
    // given full paths (wine's takes no others). Where it cannot (no FILE
    // yet, a volume that cannot replace), a rename does the job, and its
    // error is the one reported.
    if (ReplaceFileW(full_target.c_str(), full_temp.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                     nullptr) ||
        MoveFileExW(wtemp.c_str(), wtarget.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        live_temp().clear();
        return true;
    }
    errno = errno_of(GetLastError());
    return false;
}

void remove_pending_temp() { remove_live_temp(); }

bool remove(const std::string& temp)
{
    std::wstring wtemp;
    if (!widen(temp, wtemp))
        return false;
    TempLock lock;
    live_temp().clear();
    if (DeleteFileW(wtemp.c_str()))
        return true;
    errno = errno_of(GetLastError());
    return false;
}

} // namespace filters::platform
