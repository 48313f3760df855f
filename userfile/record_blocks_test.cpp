/*
 * Compares the records RecordBlocks hands out with file contents computed here. Real files in a
 * temporary directory show where the end of the file falls and how the last addressable record is
 * treated. FaultySource keeps its file in memory, can fail at a chosen record and logs its reads,
 * so that tests can check the exact order of block reads and single reads as well as the bytes.
 * Most tests start at record 2, which places the block borders after records 670 and 1339.
 */
#include "userfile/record_blocks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "tests/harness/temp_dir.h"

namespace peltaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Holds only for reading that starts at record 2: a block begins at the record asked for, not on a
// fixed grid.
constexpr std::int32_t kSecondBlockFirst = 2 + kRecordsPerBlock;  // record 671

// `records` whole records whose bytes differ from record to record, then
// `extra` bytes of one more.
Bytes fileBytes(std::int32_t records, std::size_t extra = 0) {
  Bytes bytes(static_cast<std::size_t>(records) * kUserRecordSize + extra);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t number = i / kUserRecordSize + 1;
    // The first byte of record 1 is 13 and that of record 2 is 26. The pattern comes round again
    // after 251 records, and a block's 669 is no multiple of that, so a record taken from the
    // wrong block still differs.
    bytes[i] = static_cast<std::uint8_t>((i % kUserRecordSize * 7 + number * 13) % 251);
  }
  return bytes;
}

Bytes recordOf(const Bytes& file, std::int32_t n) {
  // Records count from 1, and the whole record must lie within the file, as nothing here checks
  // the range.
  const auto start = file.begin() + static_cast<std::ptrdiff_t>((n - 1) * kUserRecordSize);
  return Bytes(start, start + kUserRecordSize);
}

// Spans have no equality operator, so the bytes are copied into a vector that gtest can compare
// and print.
Bytes copyOf(std::span<const std::uint8_t> record) { return Bytes(record.begin(), record.end()); }

// A file in memory whose record `bad` cannot be read: every block read that
// reaches it fails there, and so does reading it on its own unless the fault
// is `Transient`, when only the first block read fails. Logs every read.
enum class Fault { None, Persistent, Transient };

class FaultySource final : public RecordSource {
 public:
  FaultySource(Bytes file, std::int32_t bad, Fault fault)
      : file_(std::move(file)), bad_(bad), fault_(fault) {}

  TransferResult readBytes(off_t offset, std::span<std::uint8_t> buffer) override {
    const auto start = static_cast<std::size_t>(offset);
    log.push_back("block " + std::to_string(start / kUserRecordSize + 1));
    // For bad 0 this wraps to a huge number, which is not used because Fault::None already rules
    // out a strike.
    const std::size_t badStart = static_cast<std::size_t>(bad_ - 1) * kUserRecordSize;
    const std::size_t end = std::min(start + buffer.size(), file_.size());
    // A read fails only if the bad record starts within the bytes it would deliver.
    const bool strikes = fault_ != Fault::None && start <= badStart && badStart < end &&
                         !(fault_ == Fault::Transient && struck_);
    // A failing read still delivers what lies before the bad record: from record 671 with record
    // 1000 bad, it reports 329 records done together with EIO.
    const std::size_t stop = strikes ? badStart : std::max(start, end);
    std::copy(file_.begin() + static_cast<std::ptrdiff_t>(std::min(start, stop)),
              file_.begin() + static_cast<std::ptrdiff_t>(stop), buffer.begin());
    struck_ = struck_ || strikes;
    return {stop - std::min(start, stop), strikes ? EIO : 0};
  }

  bool readRecord(std::int32_t n, UserRecord& record) override {
    log.push_back("record " + std::to_string(n));
    // A Transient fault strikes block reads only, so reading the same record singly succeeds.
    if (n == bad_ && fault_ == Fault::Persistent) {
      throw Failure(FailureKind::ReadWriteError, "readRecord");
    }
    record.fill(0);
    const std::size_t start = static_cast<std::size_t>(n - 1) * kUserRecordSize;
    const std::size_t end = std::min(start + kUserRecordSize, file_.size());
    if (start < end) {
      std::copy(file_.begin() + static_cast<std::ptrdiff_t>(start),
                file_.begin() + static_cast<std::ptrdiff_t>(end), record.begin());
    }
    // False for a record cut short by the end of the file as well as for one wholly beyond it.
    return end == start + kUserRecordSize;
  }

  std::vector<std::string> log;

 private:
  Bytes file_;
  std::int32_t bad_;
  Fault fault_;
  // Set by the first block read that fails, after which a Transient fault stays away.
  bool struck_ = false;
};

// The reads of records first..last one at a time.
std::vector<std::string> singly(std::int32_t first, std::int32_t last) {
  std::vector<std::string> reads;
  for (std::int32_t n = first; n <= last; ++n) reads.push_back("record " + std::to_string(n));
  return reads;
}

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RecordBlocks, HandsOutTheWholeRecordsOfARealFileThenTheEnd) {
  // With 670 whole records the first block comes back full, so only a second read, which finds
  // nothing, shows the end; with one byte more that read finds a partial record, which counts as
  // the end too.
  struct {
    std::int32_t records;
    std::size_t extra;
  } const cases[] = {
      {0, 0},
      {1, 0},
      {1, 1566},
      {2, 0},
      {3, 100},
      // The first block holds records 2 to 670, the second 671 to 1339.
      {670, 0},
      {670, 1},
      {kSecondBlockFirst, 0},
      {kSecondBlockFirst, 1},
      {1339, 1566},
      {1340, 0},
      {2000, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.records) + " records + " + std::to_string(c.extra) + " bytes");
    harness::TempDir dir;
    const Bytes bytes = fileBytes(c.records, c.extra);
    harness::writeFile(dir / "USERS.DAT", std::string(bytes.begin(), bytes.end()));
    UserFile file;
    file.open((dir / "USERS.DAT").string());
    UserFileSource source(file);
    RecordBlocks blocks(source);
    std::int32_t n = 2;
    for (; n <= c.records; ++n) {
      // The span may point into the block buffer, which a later call can overwrite, so it is
      // compared before the next record is asked for.
      const std::span<const std::uint8_t> record = blocks.record(n);
      ASSERT_EQ(copyOf(record), recordOf(bytes, n)) << "record " << n;
    }
    // For files of no or one record the loop does not run, and the very first call must report the
    // end.
    EXPECT_TRUE(blocks.record(n).empty()) << "record " << n;
  }
}

TEST(RecordBlocks, AnUnreadableBlockIsReadARecordAtATimeFromItsFirstRecord) {
  constexpr std::int32_t kRecords = 1500;
  const std::vector<std::string> firstBlock = {"block 2"};
  // A failed block starting at 671 makes records 671 to 1339 single reads. A persistent fault at
  // 1000 ends the list there; a transient one lets it run to 1339, and blocks resume at 1340.
  struct {
    const char* name;
    std::int32_t bad;
    Fault fault;
    std::vector<std::string> reads;  // up to the failure or the end
  } const cases[] = {
      {"bad record in the middle of the second block", 1000, Fault::Persistent,
       join({"block 2", "block 671"}, singly(671, 1000))},
      {"bad first record", 2, Fault::Persistent, {"block 2", "record 2"}},
      {"bad last record of the first block", 670, Fault::Persistent,
       join(firstBlock, singly(2, 670))},
      {"bad first record of the second block",
       kSecondBlockFirst,
       Fault::Persistent,
       {"block 2", "block 671", "record 671"}},
      // A fault that does not come back: the block's records are read singly,
      // then blocks again.
      {"a block read that fails once", 1000, Fault::Transient,
       join(join({"block 2", "block 671"}, singly(671, 1339)), {"block 1340"})},
      {"a block read that fails once at its first record", kSecondBlockFirst, Fault::Transient,
       join(join({"block 2", "block 671"}, singly(kSecondBlockFirst, 1339)), {"block 1340"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = fileBytes(kRecords, 10);
    FaultySource source(bytes, c.bad, c.fault);
    RecordBlocks blocks(source);
    // Declared outside the try so that the handler can tell which record was being asked for.
    std::int32_t n = 2;
    try {
      for (; n <= kRecords; ++n) {
        ASSERT_EQ(copyOf(blocks.record(n)), recordOf(bytes, n)) << "record " << n;
      }
      // The block from 1340 came back short, so the end is known and the log gains no further
      // read.
      EXPECT_TRUE(blocks.record(n).empty());
      EXPECT_EQ(c.fault, Fault::Transient) << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.kind(), FailureKind::ReadWriteError);
      EXPECT_EQ(n, c.bad) << "the failure landed on another record";
    }
    EXPECT_EQ(source.log, c.reads);
  }
}

// A search takes the rest of a block at once and may take up again after
// any record it was handed, but may neither go back nor skip a record.
TEST(RecordBlocks, HandsOutTheRestOfABlockAndTakesUpAfterAnyRecordOfIt) {
  constexpr std::int32_t kRecords = 1400;
  const Bytes bytes = fileBytes(kRecords, 10);
  const auto recordsOf = [&](std::int32_t first, std::int32_t last) {
    const auto start = bytes.begin() + static_cast<std::ptrdiff_t>((first - 1) * kUserRecordSize);
    return Bytes(start, start + static_cast<std::ptrdiff_t>((last - first + 1) * kUserRecordSize));
  };
  FaultySource source(bytes, 0, Fault::None);
  RecordBlocks blocks(source);
  EXPECT_EQ(copyOf(blocks.records(2)), recordsOf(2, 670));
  // Record 300 was handed out by the call before, but lies after that call's first record, so it
  // may be asked for again.
  EXPECT_EQ(copyOf(blocks.records(300)), recordsOf(300, 670));
  EXPECT_EQ(copyOf(blocks.record(301)), recordOf(bytes, 301));
  EXPECT_EQ(copyOf(blocks.records(302)), recordsOf(302, 670));
  EXPECT_EQ(copyOf(blocks.records(671)), recordsOf(671, 1339));
  EXPECT_EQ(copyOf(blocks.records(1339)), recordsOf(1339, 1339));
  EXPECT_EQ(copyOf(blocks.records(1340)), recordsOf(1340, kRecords));
  EXPECT_TRUE(blocks.records(kRecords + 1).empty());
  // Three reads serve all the calls above, the one past the end included.
  EXPECT_EQ(source.log, (std::vector<std::string>{"block 2", "block 671", "block 1340"}));

  const auto refused = [](auto&& read) {
    try {
      read();
    } catch (const Failure& failure) {
      return failure.kind() == FailureKind::Internal;
    }
    return false;
  };
  // records(2) hands out 2 to 670, so the next call may ask for 3 to 671: 2 is too low and 672
  // skips one. After records(300), 299 lies before the start.
  struct {
    const char* name;
    std::int32_t first, next;
  } const misuses[] = {
      {"the same record again", 2, 2},
      {"back", 300, 299},
      {"a record skipped after the block", 2, 672},
  };
  for (const auto& m : misuses) {
    SCOPED_TRACE(m.name);
    FaultySource fresh(bytes, 0, Fault::None);
    // Each case needs a new object, since the order check depends on the calls made before.
    RecordBlocks again(fresh);
    (void)again.records(m.first);
    EXPECT_TRUE(refused([&] { again.records(m.next); }));
  }
}

// Where a block is read a record at a time, a search is handed one record at
// a time, so that a failure still lands on the record that fails.
TEST(RecordBlocks, HandsOutOneRecordAtATimeWhereABlockCannotBeRead) {
  constexpr std::int32_t kRecords = 1000;
  const Bytes bytes = fileBytes(kRecords, 0);
  FaultySource source(bytes, 900, Fault::Persistent);
  RecordBlocks blocks(source);
  EXPECT_EQ(blocks.records(2).size(), 669 * kUserRecordSize);
  std::int32_t n = 671;
  try {
    for (; n <= kRecords; ++n) {
      // Comparing the whole span with one record also proves that no more than one was handed out.
      ASSERT_EQ(copyOf(blocks.records(n)), recordOf(bytes, n)) << "record " << n;
    }
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::ReadWriteError);
    EXPECT_EQ(n, 900);
  }
}

TEST(RecordBlocks, StopsAtTheLastAddressableRecordAsReadRecordDoes) {
  harness::TempDir dir;
  const std::string path = (dir / "USERS.DAT").string();
  // A sparse file that goes on past the last addressable record.
  const off_t length = static_cast<off_t>(kLastRecordNumber + 3) * kUserRecordSize;
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(descriptor, 0);
  const int truncated = ::ftruncate(descriptor, length);
  // Saved at once, because close may change errno.
  const int error = errno;
  ::close(descriptor);
  if (truncated != 0) GTEST_SKIP() << "no 4 GiB sparse file here: " << std::strerror(error);

  UserFile file;
  file.open(path);
  UserFileSource source(file);
  RecordBlocks blocks(source);
  // Starting six records from the last makes the block stop at kLastRecordNumber, so the record
  // after it goes to readRecord.
  for (std::int32_t n = kLastRecordNumber - 5; n <= kLastRecordNumber; ++n) {
    EXPECT_EQ(blocks.record(n).size(), kUserRecordSize) << "record " << n;
  }
  UserRecord record;
  const auto kindOf = [](auto&& read) {
    try {
      read();
    } catch (const Failure& failure) {
      return failure.kind();
    }
    // Also the answer when nothing is thrown, which the checks below tell apart from
    // BadRecordNumber.
    return FailureKind::Internal;
  };
  EXPECT_EQ(kindOf([&] { blocks.record(kLastRecordNumber + 1); }), FailureKind::BadRecordNumber);
  EXPECT_EQ(kindOf([&] { file.readRecord(kLastRecordNumber + 1, record); }),
            FailureKind::BadRecordNumber);
}

}  // namespace
}  // namespace peltaro
