/*
 * Drives UserFile against real files in a fresh temporary directory per case and compares both the
 * records returned and the bytes left on disk. Records carry a computed pattern, so the expected
 * contents can be rebuilt from the record number and the byte offset alone. Checks that need lost
 * privileges or a file size limit run in a forked child, because neither can be undone in the test
 * process. Test macros in a child would not reach the parent's results, so the child sends back a
 * text over a pipe, and an empty text means success.
 */
#include "userfile/user_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "tests/harness/run_command.h"
#include "tests/harness/temp_dir.h"

namespace peltaro {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A directory of its own per test, open to every user so that a child that
// has given up root can still reach it.
class TempDirectory {
 public:
  TempDirectory() { fs::permissions(directory_.path(), fs::perms(0755)); }
  std::string operator/(const std::string& name) const { return (directory_ / name).string(); }
  const fs::path& path() const { return directory_.path(); }

 private:
  harness::TempDir directory_;
};

// Record n is filled with bytes that depend on n and the offset, so a record
// read from the wrong place never passes for the right one.
std::uint8_t patternByte(std::int32_t n, std::size_t offset) {
  // The factor 37 is odd, so two record numbers less than 256 apart differ at every offset: offset
  // 0 gives 38 for record 1 and 75 for record 2. The term offset * 11 repeats after 256 bytes, and
  // offset / 256 breaks that repeat: in record 1, offset 256 gives 39 rather than 38. Data shifted
  // by 256 bytes is therefore noticed too.
  return static_cast<std::uint8_t>(n * 37 + offset * 11 + offset / 256 + 1);
}

UserRecord patternRecord(std::int32_t n) {
  UserRecord record;
  for (std::size_t i = 0; i < record.size(); ++i) {
    record[i] = patternByte(n, i);
  }
  return record;
}

// Writes a user file of `records` whole records and `extra` bytes of one more.
Bytes writeUserFile(const std::string& path, int records, std::size_t extra) {
  Bytes bytes;
  // The loop runs one past `records` to add the partial record. With `extra` 0 that last pass adds
  // nothing, and the file ends on a record boundary.
  for (int n = 1; n <= records + 1; ++n) {
    const std::size_t size = n <= records ? kUserRecordSize : extra;
    for (std::size_t i = 0; i < size; ++i) {
      bytes.push_back(patternByte(n, i));
    }
  }
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file, so a caller can open it as soon as the function returns.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

Bytes readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators take the bytes unformatted, so values that look like white space are
  // kept. A file that cannot be opened comes back empty.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `action`; the kind of the Failure it throws, or nothing.
std::optional<FailureKind> failureOf(const std::function<void()>& action) {
  // Only Failure is turned into a result. Any other exception passes through, to the catch in
  // runInChild or to the test framework.
  try {
    action();
  } catch (const Failure& failure) {
    return failure.kind();
  }
  return std::nullopt;
}

// Root passes over file permission bits, so tests of those bits need DropToNobody. A file size
// limit binds root as well, so Keep is enough there.
enum class Privileges { Keep, DropToNobody };

// Runs `body` in a child process, as the unprivileged user when asked and
// when running as root. Returns the child's report, empty when all went as
// expected, or nothing when the child could not give up root.
std::optional<std::string> runInChild(Privileges privileges,
                                      const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) {
    return "pipe failed";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string report;
    // The order matters: setuid comes last, because once root is gone the process may no longer
    // change its groups. Leftover supplementary groups could still grant access that the test
    // expects to be refused.
    if (privileges == Privileges::DropToNobody && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(harness::kNobody) != 0 ||
         ::setuid(harness::kNobody) != 0)) {
      // Exit status 77 is the agreement with the parent for "could not give up root", which
      // becomes an empty optional below. It is kept apart from a report, so that the caller can
      // skip instead of fail.
      _exit(77);
    }
    // An exception must not leave this block, or the child would unwind into its copy of the test
    // runner and carry on with the remaining tests.
    try {
      report = body();
    } catch (const std::exception& error) {
      report = std::string("unexpected exception: ") + error.what();
    }
    [[maybe_unused]] ssize_t written = ::write(channel[1], report.data(), report.size());
    // _exit rather than exit or return: the child holds copies of the parent's objects and
    // unflushed output, and must neither run their destructors nor print that output a second
    // time.
    _exit(0);
  }
  ::close(channel[1]);
  std::string report;
  char buffer[256];
  ssize_t count;
  // The loop ends when no write end of the pipe is left open, which is why the parent closes its
  // own first. Reading comes before waitpid, since a report larger than the pipe's buffer would
  // otherwise leave the child blocked in write and the parent waiting for it.
  while ((count = ::read(channel[0], buffer, sizeof buffer)) > 0) {
    report.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    return std::nullopt;
  }
  // Catches a child killed by a signal, whose empty or cut-off report could otherwise pass for
  // success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "child ended abnormally";
  }
  return report;
}

// The sizes cover an empty file, a lone partial record, an end exactly on a record boundary, and
// one byte past or one byte short of it: a record has 1567 bytes, so 1566 is the longest partial
// one.
TEST(UserFileTest, ReadsWholeRecordsAndZeroFillsAtTheEnd) {
  struct {
    int records;
    std::size_t extra;
  } const cases[] = {{0, 0}, {0, 500}, {3, 0}, {3, 1}, {3, 1566}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.records << " records + " << c.extra << " bytes");
    TempDirectory directory;
    writeUserFile(directory / "USERS.DAT", c.records, c.extra);
    UserFile file;
    file.open(directory / "USERS.DAT");
    // Holds for the empty file too: the flag tells of a read that came up short, not of the file's
    // size.
    EXPECT_FALSE(file.atEnd());

    UserRecord record;
    for (std::int32_t n = 1; n <= c.records; ++n) {
      // The buffer is filled with a nonzero byte before the read, so zeros found afterwards must
      // have been stored by readRecord and not left over.
      record.fill(0xEE);
      file.readRecord(n, record);
      EXPECT_EQ(record, patternRecord(n)) << "record " << n;
      EXPECT_FALSE(file.atEnd()) << "record " << n;
    }

    const std::int32_t partial = c.records + 1;
    record.fill(0xEE);
    file.readRecord(partial, record);
    UserRecord expected{};
    for (std::size_t i = 0; i < c.extra; ++i) {
      expected[i] = patternByte(partial, i);
    }
    EXPECT_EQ(record, expected);
    EXPECT_TRUE(file.atEnd());

    record.fill(0xEE);
    // This record starts wholly beyond the end of the file, so no byte is read. It is still not a
    // failure: the record is all zeros and the flag is set.
    file.readRecord(partial + 5, record);
    EXPECT_EQ(record, UserRecord{});
    EXPECT_TRUE(file.atEnd());

    // The flag comes from the latest read alone.
    if (c.records > 0) {
      file.readRecord(1, record);
      EXPECT_FALSE(file.atEnd());
    }
    file.close();
  }
}

TEST(UserFileTest, WriteBackChangesOnlyThatRecord) {
  TempDirectory directory;
  const std::string path = directory / "USERS.DAT";
  Bytes expected = writeUserFile(path, 4, 10);

  UserFile file;
  file.open(path);
  UserRecord record;
  // Reading far past the end must not lengthen the file; the comparison of the whole file at the
  // end would show it.
  file.readRecord(9, record);
  ASSERT_TRUE(file.atEnd());
  file.readRecord(3, record);
  for (std::size_t i = 0; i < record.size(); i += 3) {
    // Inverting a byte is certain to change it, whatever it held, so a write that stored nothing
    // cannot go unnoticed.
    record[i] = static_cast<std::uint8_t>(~record[i]);
  }
  // A second buffer, because reading record 5 into `record` would overwrite the changes about to
  // be written.
  UserRecord scratch;
  file.readRecord(5, scratch);  // the partial record sets the flag again
  ASSERT_TRUE(file.atEnd());
  file.writeRecord(3, record);
  EXPECT_FALSE(file.atEnd());
  file.sync();
  file.close();

  // Record 3 starts at byte 2 * 1567 = 3134. The expected file differs from the first one only
  // from there to byte 4700, and keeps its 10 trailing bytes.
  std::copy(record.begin(), record.end(), expected.begin() + 2 * kUserRecordSize);
  EXPECT_EQ(readWholeFile(path), expected);
}

TEST(UserFileTest, RefusesRecordNumbersOutsideTheAddressableRange) {
  TempDirectory directory;
  const std::string path = directory / "USERS.DAT";
  const Bytes original = writeUserFile(path, 2, 0);
  UserFile file;
  file.open(path);
  const UserRecord untouched = patternRecord(99);
  // The values sit on both sides of the range 1 to 2740886. The next record, 2740887, would start
  // at byte 4294968362, which 32 bits cannot hold. INT32_MIN also needs the range check to come
  // before recordStart, whose n - 1 would overflow.
  for (std::int32_t n : {0, -1, INT32_MIN, kLastRecordNumber + 1, INT32_MAX}) {
    SCOPED_TRACE(n);
    UserRecord record = untouched;
    try {
      file.readRecord(n, record);
      ADD_FAILURE() << "read did not fail";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::BadRecordNumber);
      EXPECT_EQ(failure.file(), path);
    }
    // The number is refused before any transfer, so the caller's record is neither partly filled
    // nor zeroed.
    EXPECT_EQ(record, untouched);
    EXPECT_EQ(failureOf([&] { file.writeRecord(n, record); }), FailureKind::BadRecordNumber);
  }
  file.close();
  EXPECT_EQ(readWholeFile(path), original);
}

// Record 2740886 starts at byte 4294966795, just below 2^32, and ends past it. An offset cut to 32
// bits anywhere inside the transfer would put its tail at the front of the file.
TEST(UserFileTest, LastAddressableRecordReachesPastFourGigabytes) {
  TempDirectory directory;
  const std::string path = directory / "USERS.DAT";
  UserFile file;
  file.open(path);
  UserRecord record = patternRecord(1);
  file.readRecord(kLastRecordNumber, record);
  EXPECT_EQ(record, UserRecord{});
  EXPECT_TRUE(file.atEnd());

  // Sparse: only the last record's blocks are allocated.
  file.writeRecord(kLastRecordNumber, patternRecord(kLastRecordNumber));
  file.readRecord(kLastRecordNumber, record);
  EXPECT_EQ(record, patternRecord(kLastRecordNumber));
  EXPECT_FALSE(file.atEnd());
  file.close();
  EXPECT_EQ(fs::file_size(path), std::uintmax_t{kLastRecordNumber} * kUserRecordSize);
}

TEST(UserFileTest, OpenFailsOrCreatesByWhatThePathNames) {
  struct {
    const char* name;
    const char* configured;  // below the temporary directory
    std::optional<FailureKind> expected;
  } const cases[] = {
      {"missing directory", "nowhere/USERS.DAT", FailureKind::PathNotFound},
      {"file used as a directory", "plain.dat/USERS.DAT", FailureKind::PathNotFound},
      {"directory used as the file", "sub", FailureKind::AccessError},
      // Neither may be taken for a user file: one would hang the scan, the
      // other be read without end.
      {"FIFO used as the file", "fifo", FailureKind::AccessError},
      {"device used as the file", "device", FailureKind::AccessError},
      // Creating the file must not create the file the link points to.
      {"dangling symbolic link", "dangling", FailureKind::CannotCreate},
      {"missing file is created", "USERS.DAT", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory directory;
    writeUserFile(directory / "plain.dat", 1, 0);
    fs::create_directory(directory / "sub");
    ASSERT_EQ(::mkfifo((directory / "fifo").c_str(), 0600), 0);
    // A link to the device is used because making a device node of one's own takes privileges.
    fs::create_symlink("/dev/zero", directory / "device");
    // The first open reports ENOENT, the exclusive create then finds the name taken, and the
    // second open reports ENOENT again. That sequence is what open turns into CannotCreate.
    fs::create_symlink("target.dat", directory / "dangling");
    const std::string configured = directory / c.configured;
    UserFile file;
    try {
      file.open(configured);
      // Reached only when open returned normally, so a case that expects a failure is reported
      // here.
      EXPECT_EQ(c.expected, std::nullopt) << "opened";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), c.expected);
      EXPECT_EQ(failure.operation(), "open");
      EXPECT_EQ(failure.file(), configured);
    }
    if (!c.expected) {
      EXPECT_FALSE(file.atEnd());
      file.close();
      EXPECT_TRUE(fs::is_regular_file(configured));
      EXPECT_EQ(fs::file_size(configured), 0u);
    }
    EXPECT_FALSE(fs::exists(directory / "target.dat"));
  }
  TempDirectory directory;
  UserFile file;
  EXPECT_EQ(failureOf([&] { file.open(directory / "nowhere/USERS.DAT"); }),
            FailureKind::PathNotFound);
  // Only the file itself may be created by open, not a directory missing above it.
  EXPECT_FALSE(fs::exists(directory / "nowhere"));
}

TEST(UserFileTest, DosStylePathReachesTheFileWhateverItsCase) {
  TempDirectory directory;
  fs::create_directory(directory / "Data");
  writeUserFile(directory / "Data/users.dat", 2, 0);
  const std::string configured = directory.path().string() + "\\DATA\\USERS.DAT";

  UserFile file;
  file.open(configured);
  UserRecord record;
  file.readRecord(2, record);
  EXPECT_EQ(record, patternRecord(2));
  try {
    // Record 0 fails on its number alone, which makes it an easy way to see the path a Failure
    // carries: the one configured, not the one found on disk.
    file.readRecord(0, record);
    ADD_FAILURE() << "record 0 was read";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.file(), configured);
  }
  // The object must be closed before it is used again: open on an open UserFile throws Internal.
  file.close();

  // A missing file lands in the matched directory under the name as written.
  file.open(directory.path().string() + "\\data\\NEW.DAT");
  file.close();
  EXPECT_TRUE(fs::exists(directory / "Data/NEW.DAT"));
}

// Each file mode gives owner, group and others the same bits, so the outcome is the same whether
// the child is the file's owner or the unprivileged user. Where open is expected to fail, the read
// and write columns are not consulted.
TEST(UserFileTest, PermissionsDecideTheAccessMode) {
  enum class Start { WithFile, WithoutFile };
  const std::optional<FailureKind> works = std::nullopt;
  struct {
    const char* name;
    Start start;
    fs::perms fileMode;  // of USERS.DAT, when it exists
    fs::perms directoryMode;
    std::optional<FailureKind> openFailure;
    std::optional<FailureKind> readFailure;
    std::optional<FailureKind> writeFailure;
  } const cases[] = {
      {"read-only file", Start::WithFile, fs::perms(0444), fs::perms(0755), works, works,
       FailureKind::AccessError},
      {"write-only file", Start::WithFile, fs::perms(0222), fs::perms(0755), works,
       FailureKind::AccessError, works},
      {"no access", Start::WithFile, fs::perms(0000), fs::perms(0755), FailureKind::AccessError,
       works, works},
      {"cannot create", Start::WithoutFile, fs::perms(0000), fs::perms(0555),
       FailureKind::CannotCreate, works, works},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory directory;
    const std::string path = directory / "USERS.DAT";
    if (c.start == Start::WithFile) {
      writeUserFile(path, 2, 0);
      fs::permissions(path, c.fileMode);
    }
    // Set after the file is written, since a directory without write permission would refuse a new
    // file to an ordinary user.
    fs::permissions(directory.path(), c.directoryMode);
    auto describe = [](const char* step, std::optional<FailureKind> wanted,
                       std::optional<FailureKind> got) -> std::string {
      if (wanted == got) {
        return "";
      }
      auto text = [](std::optional<FailureKind> kind) {
        return kind ? std::string(failureKindName(*kind)) : std::string("success");
      };
      return std::string(step) + ": wanted " + text(wanted) + ", got " + text(got) + "; ";
    };
    const std::optional<std::string> report = runInChild(Privileges::DropToNobody, [&] {
      UserFile file;
      std::string report = describe("open", c.openFailure, failureOf([&] { file.open(path); }));
      // After a failed open, expected or not, further calls would only throw Internal and hide the
      // first result.
      if (c.openFailure || !report.empty()) {
        return report;
      }
      UserRecord record{};
      report += describe("read", c.readFailure, failureOf([&] { file.readRecord(2, record); }));
      if (!c.readFailure && record != patternRecord(2)) {
        report += "read: wrong bytes; ";
      }
      // For the write-only file this also covers writeRecord's attempt to read the old bytes
      // first: the EBADF it gets there must not stop the write.
      report += describe("write", c.writeFailure,
                         failureOf([&] { file.writeRecord(1, patternRecord(7)); }));
      return report;
    });
    // Write permission is given back before the skip below can leave the test, so the directory
    // can be emptied by an ordinary user.
    fs::permissions(directory.path(), fs::perms(0755));
    if (!report) {
      GTEST_SKIP() << "running as root and cannot switch to user " << harness::kNobody;
    }
    EXPECT_EQ(*report, "");
  }
}

// A file size limit that falls inside the record stops its write part way;
// the bytes stored by then are put back, so the file is as it was.
TEST(UserFileTest, RecordNotStoredWholeIsDiskFullAndLeavesTheFileAsItWas) {
  const struct {
    const char* name;
    int records;
    std::int32_t written;
  } cases[] = {
      {"record overwritten in place", 3, 2},
      {"record that extends the file", 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory directory;
    const std::string path = directory / "USERS.DAT";
    const Bytes before = writeUserFile(path, c.records, 0);
    const std::optional<std::string> report = runInChild(Privileges::Keep, [&]() -> std::string {
      // The limit is 1667 bytes and record 2 starts at 1567, so 100 bytes are stored before the
      // system reports EFBIG. Because some bytes went in, writeRecord treats this as DiskFull and
      // not as BadRecordNumber. With three records the 100 old bytes are written back; with one
      // there are none, and the file is cut from 1667 to 1567 bytes again.
      const rlim_t size = kUserRecordSize + 100;
      const rlimit limit{size, size};
      // By default SIGXFSZ would kill the child; ignored, it lets the write fail with EFBIG. The
      // hard limit is lowered too, and an ordinary process cannot raise it again, hence the child.
      if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return "cannot limit the file size";
      }
      UserFile file;
      file.open(path);
      const std::optional<FailureKind> failure =
          failureOf([&] { file.writeRecord(c.written, patternRecord(9)); });
      if (failure != FailureKind::DiskFull) return "write did not fail with disk full";
      return file.isOpen() ? "the file was not given back" : "";
    });
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(*report, "");
    // Compared in the parent, after the child has ended, so it sees what the file really holds and
    // is not bound by the limit.
    EXPECT_EQ(readWholeFile(path), before);
  }
}

}  // namespace
}  // namespace peltaro
