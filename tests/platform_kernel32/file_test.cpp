// CreateFileA and friends as the settings file uses them: create-always with
// no sharing, open-existing, size, read, write, close.
#include <windows.h>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <string>
#include <thread>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// GoogleTest builds a new fixture object for each test, so each one starts with its own empty
// temporary directory. Reusing a name such as Velorin.ini in several tests therefore cannot clash,
// and the directory goes away with the fixture.
class FileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string Path(const char *name) const { return (dir.path() + "/" + name).toStdString(); }

    // Asks for read and write access with a share mode of 0, so while the returned handle is open
    // another Open of the same path is refused. The tests close one handle before they reopen the
    // file or call ReadAll.
    HANDLE Open(const std::string &path, DWORD disposition)
    {
        return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    // An ASSERT that fails in here leaves only this helper; the calling test carries on. The
    // helper has to return void because the ASSERT macros expand to a plain return.
    void WriteText(HANDLE h, const std::string &text)
    {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr));
        ASSERT_EQ(written, text.size());
    }

    // Goes through Open, so the caller must have closed its own handle first. One read into 512
    // bytes is made, so longer content would come back cut off. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::string ReadAll(const std::string &path)
    {
        HANDLE h = Open(path, OPEN_EXISTING);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        char buffer[512] = {};
        DWORD read = 0;
        EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
        CloseHandle(h);
        return std::string(buffer, read);
    }
};

TEST_F(FileTest, OpenExistingOnAMissingFileFailsWithFileNotFound)
{
    SetLastError(0);
    HANDLE h = Open(Path("Velorin.ini"), OPEN_EXISTING);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path("Velorin.ini"))));

    // Create-always may make the file but not the folder above it, and that case has its own error
    // code, distinct from the one for a missing file.
    h = Open(Path("no-such-folder/Velorin.ini"), CREATE_ALWAYS);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

TEST_F(FileTest, CreateAlwaysCreatesThenTruncates)
{
    std::string path = Path("Velorin.ini");
    HANDLE h = Open(path, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Nothing resets the last error before this open, so a code left over from an earlier call
    // would show up here: a create-always that makes a new file has to set ERROR_SUCCESS itself.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    WriteText(h, "Input Device=1\r\nOutput Device=0\r\nDefault Velocity=95\r\n");
    EXPECT_TRUE(CloseHandle(h));
    // The lines are 16, 17 and 21 bytes long, 54 together, so each \r\n is stored as the two bytes
    // given.
    EXPECT_EQ(ReadAll(path).size(), 54u);

    h = Open(path, CREATE_ALWAYS);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)); // succeeds, and says it replaced a file
    // Starts away from zero so that the check below proves GetFileSize writes the high half even
    // for a small file.
    DWORD high = 7;
    EXPECT_EQ(GetFileSize(h, &high), 0u);
    EXPECT_EQ(high, 0u);
    // At 39 bytes this is shorter than the 54 written before, so any remainder of the old content
    // would show at the end of what ReadAll returns.
    WriteText(h, "Output Device=2\r\nDefault Velocity=127\r\n");
    CloseHandle(h);
    EXPECT_EQ(ReadAll(path), "Output Device=2\r\nDefault Velocity=127\r\n");
}

TEST_F(FileTest, SizeAndReadsOfAnExistingFile)
{
    std::string path = Path("Velorin.ini");
    HANDLE h = Open(path, CREATE_ALWAYS);
    WriteText(h, "Output Device=-1\r\nDefault Velocity=127\r\n");
    CloseHandle(h);

    h = Open(path, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD high = 7;
    // 18 bytes for the first line and 22 for the second.
    EXPECT_EQ(GetFileSize(h, &high), 40u);
    EXPECT_EQ(high, 0u);
    EXPECT_EQ(GetFileSize(h, nullptr), 40u);
    char buffer[512];
    DWORD read = 99;
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr)); // asks for more than there is
    EXPECT_EQ(read, 40u);
    // The buffer is neither initialised nor terminated by the read, so the string is built with an
    // explicit length.
    EXPECT_EQ(std::string(buffer, 14), "Output Device=");
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr)); // at the end: success, nothing read
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(CloseHandle(h));
}

TEST_F(FileTest, CallsOnInvalidOrClosedHandlesFail)
{
    HANDLE h = Open(Path("a"), CREATE_ALWAYS);
    ASSERT_TRUE(CloseHandle(h));
    // The closed handle keeps its old value, and no file is opened after the close, so that value
    // cannot have been given to a live handle again.
    HANDLE bad[] = {h, INVALID_HANDLE_VALUE, nullptr};
    for (HANDLE b : bad) {
        char c = 0;
        DWORD n = 5;
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(b));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_EQ(GetFileSize(b, nullptr), INVALID_FILE_SIZE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(ReadFile(b, &c, 1, &n, nullptr));
        // A failed read must still overwrite the count: it was 5 before the call.
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(WriteFile(b, &c, 1, &n, nullptr));
    }
}

TEST_F(FileTest, WritingAReadOnlyHandleIsRefused)
{
    std::string path = Path("a");
    // The file has to exist for the open-existing below, and has to be closed again because Open
    // shares nothing.
    CloseHandle(Open(path, CREATE_ALWAYS));
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    // The file itself is writable, as Open has just shown; the refusal comes from the access this
    // handle was opened with.
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    CloseHandle(h);
}

// Without sharing, a second open of a file this process holds open fails in
// every form, and a refused create-always leaves the content alone.
TEST_F(FileTest, NoSharingRefusesASecondOpenUntilClosed)
{
    std::string path = Path("Velorin.ini");
    HANDLE first = Open(path, CREATE_ALWAYS);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    WriteText(first, "Default Velocity=95\r\n");

    // The last entry offers to share everything and is still refused, because sharing has to be
    // granted by the first handle too, and that one was opened with 0.
    struct { DWORD access; DWORD share; DWORD disposition; } seconds[] = {
        {GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING},
        {GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS},
        {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING},
    };
    for (const auto &s : seconds) {
        SetLastError(0);
        HANDLE h = CreateFileA(path.c_str(), s.access, s.share, nullptr, s.disposition, 0, nullptr);
        EXPECT_EQ(h, INVALID_HANDLE_VALUE) << "disposition " << s.disposition;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    }
    // Still 21 bytes through the first handle, so the refused create-always did not truncate
    // before it failed.
    EXPECT_EQ(GetFileSize(first, nullptr), 21u);
    ASSERT_TRUE(CloseHandle(first));
    EXPECT_EQ(ReadAll(path), "Default Velocity=95\r\n");
}

TEST_F(FileTest, SharedReadersMayOpenTogether)
{
    std::string path = Path("a");
    CloseHandle(Open(path, CREATE_ALWAYS));
    HANDLE a = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE b = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(a, INVALID_HANDLE_VALUE);
    EXPECT_NE(b, INVALID_HANDLE_VALUE);
    // ...but not with a writer: b did not share writing.
    HANDLE c = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(c, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(a);
    CloseHandle(b);
}

// A second instance of the program is another process: the lock it holds on
// the file must refuse our open, and ours must refuse its lock.
TEST_F(FileTest, AnotherProcessHoldingTheFileMakesTheOpenFail)
{
    std::string path = Path("Velorin.ini");
    CloseHandle(Open(path, CREATE_ALWAYS));

    // The ready pipe tells the parent that the child has the lock; the release pipe tells the
    // child to let go. Without both, the order of lock, open and unlock would be left to the
    // scheduler.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only plain system calls here: the parent may have other threads.
        int fd = open(path.c_str(), O_RDWR);
        char ok = (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        (void)!read(release[0], &ok, 1);
        // Leaves without running destructors or exit handlers, so the child does not remove the
        // parent's temporary directory. Its descriptor closes with it, which drops the lock.
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    HANDLE h = Open(path, OPEN_EXISTING);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    (void)!write(release[1], &ok, 1);
    // Once the child has been reaped its lock is surely gone; without the wait the next open could
    // still run into it.
    waitpid(child, nullptr, 0);

    h = Open(path, OPEN_EXISTING);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // An flock lock belongs to the open file description, so a separate open() conflicts with the
    // handle even inside one process, and no second child is needed.
    int fd = open(path.c_str(), O_RDWR);
    EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0); // what the other instance's open runs into
    close(fd);
    CloseHandle(h);
}

TEST(LastErrorTest, IsKeptPerThread)
{
    SetLastError(ERROR_SHARING_VIOLATION);
    DWORD seen = 1;
    // The join comes before either check, so seen is settled by then. The new thread must start
    // from ERROR_SUCCESS, and the code it sets must not replace this thread's.
    std::thread([&] { seen = GetLastError(); SetLastError(ERROR_FILE_NOT_FOUND); }).join();
    EXPECT_EQ(seen, DWORD(ERROR_SUCCESS));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
}

} // namespace
