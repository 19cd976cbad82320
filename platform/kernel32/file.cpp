// Files on POSIX descriptors, with Windows' share modes and last-error code.
//
// POSIX lets a file be opened any number of times, Windows does not: a file
// opened without sharing cannot be opened again until it is closed. The
// process keeps a table of its open files by device and inode to refuse a
// conflicting open, and takes an advisory lock so that another process using
// this layer (a second instance of the program) is refused as well.
#include <windows.h>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

static thread_local DWORD LastError = ERROR_SUCCESS;

DWORD WINAPI GetLastError(void)
{
    return LastError;
}

void WINAPI SetLastError(DWORD dwErrCode)
{
    LastError = dwErrCode;
}

namespace {

struct OpenFile {
    int fd;
    dev_t device;
    ino_t inode;
    DWORD access;
    DWORD share;
};

std::mutex TableLock;
std::unordered_set<OpenFile *> Table;

// Whether an open with this access and share mode may coexist with one that
// is already open, by the documented share-mode rules.
bool Compatible(const OpenFile &held, DWORD access, DWORD share)
{
    bool reads = access & GENERIC_READ, writes = access & GENERIC_WRITE;
    bool heldReads = held.access & GENERIC_READ, heldWrites = held.access & GENERIC_WRITE;
    if (reads && !(held.share & FILE_SHARE_READ))
        return false;
    if (writes && !(held.share & FILE_SHARE_WRITE))
        return false;
    if (heldReads && !(share & FILE_SHARE_READ))
        return false;
    if (heldWrites && !(share & FILE_SHARE_WRITE))
        return false;
    return true;
}

DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    default: return ERROR_ACCESS_DENIED;
    }
}

// Windows tells a missing folder on the way from a missing file.
bool FolderExists(const std::string &path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return true;
    struct stat st;
    return stat(path.substr(0, slash == 0 ? 1 : slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

OpenFile *Lookup(HANDLE h)
{
    std::lock_guard<std::mutex> guard(TableLock);
    auto it = Table.find(static_cast<OpenFile *>(h));
    return it == Table.end() ? nullptr : *it;
}

HANDLE Fail(DWORD error)
{
    LastError = error;
    return INVALID_HANDLE_VALUE;
}

} // namespace

HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                          LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                          DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    (void)lpSecurityAttributes, (void)dwFlagsAndAttributes, (void)hTemplateFile;
    if (!lpFileName || !*lpFileName || dwCreationDisposition < CREATE_NEW ||
        dwCreationDisposition > TRUNCATE_EXISTING)
        return Fail(ERROR_INVALID_PARAMETER);
    std::string path(lpFileName);
    for (char &c : path)
        if (c == '\\')
            c = '/';

    bool reads = dwDesiredAccess & GENERIC_READ, writes = dwDesiredAccess & GENERIC_WRITE;
    int flags = O_CLOEXEC | (reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY);
    // Truncation waits until the sharing check has passed: a refused open
    // must leave the file as it was.
    if (dwCreationDisposition == CREATE_NEW)
        flags |= O_CREAT | O_EXCL;
    else if (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS)
        flags |= O_CREAT;
    bool existed = access(path.c_str(), F_OK) == 0;

    std::lock_guard<std::mutex> guard(TableLock);
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0)
        return Fail(errno == ENOENT && !FolderExists(path) ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return Fail(ERROR_ACCESS_DENIED);
    }
    for (const OpenFile *held : Table) {
        if (held->device == st.st_dev && held->inode == st.st_ino &&
            !Compatible(*held, dwDesiredAccess, dwShareMode)) {
            close(fd);
            return Fail(ERROR_SHARING_VIOLATION);
        }
    }
    int lock = (dwShareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE)) ? LOCK_SH : LOCK_EX;
    if (flock(fd, lock | LOCK_NB) != 0) {
        close(fd);
        return Fail(ERROR_SHARING_VIOLATION);
    }
    if ((dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING) &&
        ftruncate(fd, 0) != 0) {
        int error = errno;
        close(fd);
        return Fail(ErrorFromErrno(error));
    }
    auto *file = new OpenFile{fd, st.st_dev, st.st_ino, dwDesiredAccess, dwShareMode};
    Table.insert(file);
    // Creating over an existing file succeeds but says so.
    bool reports = dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS;
    LastError = reports && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    return file;
}

BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                     LPOVERLAPPED lpOverlapped)
{
    (void)lpOverlapped;
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = 0;
    OpenFile *file = Lookup(hFile);
    if (!file) {
        LastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    if (!(file->access & GENERIC_READ) || (!lpBuffer && nNumberOfBytesToRead)) {
        LastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    DWORD done = 0;
    while (done < nNumberOfBytesToRead) {
        ssize_t n = read(file->fd, static_cast<char *>(lpBuffer) + done, nNumberOfBytesToRead - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            LastError = ErrorFromErrno(errno);
            return FALSE;
        }
        if (n == 0)
            break; // end of file: success with fewer bytes
        done += DWORD(n);
    }
    if (lpNumberOfBytesRead)
        *lpNumberOfBytesRead = done;
    return TRUE;
}

BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                      LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped)
{
    (void)lpOverlapped;
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = 0;
    OpenFile *file = Lookup(hFile);
    if (!file) {
        LastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    if (!(file->access & GENERIC_WRITE) || (!lpBuffer && nNumberOfBytesToWrite)) {
        LastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    DWORD done = 0;
    while (done < nNumberOfBytesToWrite) {
        ssize_t n = write(file->fd, static_cast<const char *>(lpBuffer) + done, nNumberOfBytesToWrite - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            LastError = ErrorFromErrno(errno);
            if (lpNumberOfBytesWritten)
                *lpNumberOfBytesWritten = done;
            return FALSE;
        }
        done += DWORD(n);
    }
    if (lpNumberOfBytesWritten)
        *lpNumberOfBytesWritten = done;
    return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh)
{
    OpenFile *file = Lookup(hFile);
    struct stat st;
    if (!file || fstat(file->fd, &st) != 0) {
        LastError = ERROR_INVALID_HANDLE;
        return INVALID_FILE_SIZE;
    }
    uint64_t size = uint64_t(st.st_size);
    if (lpFileSizeHigh)
        *lpFileSizeHigh = DWORD(size >> 32);
    // A low part that equals INVALID_FILE_SIZE is told apart by the error code.
    LastError = ERROR_SUCCESS;
    return DWORD(size & 0xFFFFFFFFu);
}

BOOL WINAPI CloseHandle(HANDLE hObject)
{
    OpenFile *file = nullptr;
    {
        std::lock_guard<std::mutex> guard(TableLock);
        auto it = Table.find(static_cast<OpenFile *>(hObject));
        if (it != Table.end()) {
            file = *it;
            Table.erase(it);
        }
    }
    if (!file) {
        LastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    close(file->fd); // also drops the advisory lock
    delete file;
    return TRUE;
}
