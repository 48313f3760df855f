#include "platform/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tests/harness/temp_dir.h"

namespace peltaro {
namespace {

using harness::TempDir;

// What is no regular file is refused without being opened, each kind with
// its own errno, so that the failure's cause can say which it was.
TEST(RegularFileTest, RefusesWhatIsNoRegularFileByItsKind) {
  TempDir dir;
  harness::writeFile(dir / "file", "x");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  std::filesystem::create_directory(dir / "directory");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const struct {
    const char* name;
    int flags;
    int error;  // 0: opened
  } cases[] = {
      {"file", O_RDONLY, 0},      {"link", O_RDONLY, 0},      {"directory", O_RDONLY, EISDIR},
      {"fifo", O_RDONLY, EINVAL}, {"fifo", O_WRONLY, EINVAL},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << row.name << " " << row.flags);
    errno = 0;
    const int fd = openRegularFile((dir / row.name).c_str(), row.flags);
    const int error = errno;
    if (fd >= 0) ::close(fd);
    EXPECT_EQ(fd >= 0 ? 0 : error, row.error);
  }
}

// A link put where the followed links ended is refused as a loop.
TEST(RegularFileTest, ALinkAtTheEndOfTheFollowedLinksIsRefused) {
  TempDir dir;
  harness::writeFile(dir / "file", "x");
  LinkEnd end;
  ASSERT_EQ(followLinks((dir / "file").string(), end), 0);
  std::filesystem::rename(dir / "file", dir / "moved");
  std::filesystem::create_symlink(dir / "moved", dir / "file");
  errno = 0;
  EXPECT_EQ(openLinkEnd(end, O_RDONLY), -1);
  EXPECT_EQ(errno, ELOOP);
}

// A lock that fails for a reason other than a file system without locks is
// reported, never taken as held.
TEST(RegularFileTest, ALockThatFailsIsReported) {
  TempDir dir;
  harness::writeFile(dir / "file", "x");
  const int fd = ::open((dir / "file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(lockFile(fd, FileLock::Shared), 0);
  EXPECT_EQ(lockFile(fd, FileLock::Exclusive), 0);
  ::close(fd);
  EXPECT_EQ(lockFile(fd, FileLock::Shared), EBADF);
}

}  // namespace
}  // namespace peltaro
