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

// Where the blocks of a search from record 2 begin and end.
constexpr std::int32_t kFirstBlockLast = 1 + kRecordsPerBlock;
constexpr std::int32_t kSecondBlockFirst = 2 + kRecordsPerBlock;
constexpr std::int32_t kSecondBlockLast = 1 + 2 * kRecordsPerBlock;
constexpr std::int32_t kThirdBlockFirst = 2 + 2 * kRecordsPerBlock;
// A record well inside the second block.
constexpr std::int32_t kInSecondBlock = kSecondBlockFirst + kRecordsPerBlock / 2;

// The name of a block read from record `first`, as the sources log it.
std::string blockFrom(std::int32_t first) { return "block " + std::to_string(first); }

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

  TransferResult readRecords(std::int32_t first, std::span<std::uint8_t> buffer) override {
    const auto start = static_cast<std::size_t>(recordStart(first));
    log.push_back("block " + std::to_string(start / kUserRecordSize + 1));
    const std::size_t badStart = static_cast<std::size_t>(bad_ - 1) * kUserRecordSize;
    const std::size_t end = std::min(start + buffer.size(), file_.size());
    const bool strikes = fault_ != Fault::None && start <= badStart && badStart < end &&
                         !(fault_ == Fault::Transient && struck_);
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
  struct {
    std::int32_t records;
    std::size_t extra;
  } const cases[] = {
      {0, 0},
      {1, 0},
      {1, 1566},
      {2, 0},
      {3, 100},
      // Around the ends of the first and second blocks.
      {kFirstBlockLast, 0},
      {kFirstBlockLast, 1},
      {kSecondBlockFirst, 0},
      {kSecondBlockFirst, 1},
      {kSecondBlockLast, 1566},
      {kThirdBlockFirst, 0},
      {kThirdBlockFirst + 660, 7},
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
      const std::span<const std::uint8_t> record = blocks.record(n);
      ASSERT_EQ(copyOf(record), recordOf(bytes, n)) << "record " << n;
    }
    EXPECT_TRUE(blocks.record(n).empty()) << "record " << n;
  }
}

TEST(RecordBlocks, AnUnreadableBlockIsReadARecordAtATimeFromItsFirstRecord) {
  // The third block is the last.
  constexpr std::int32_t kRecords = kThirdBlockFirst + 160;
  const std::vector<std::string> firstBlock = {"block 2"};
  const std::vector<std::string> twoBlocks = {"block 2", blockFrom(kSecondBlockFirst)};
  struct {
    const char* name;
    std::int32_t bad;
    Fault fault;
    std::vector<std::string> reads;  // up to the failure or the end
  } const cases[] = {
      {"bad record in the middle of the second block", kInSecondBlock, Fault::Persistent,
       join(twoBlocks, singly(kSecondBlockFirst, kInSecondBlock))},
      {"bad first record", 2, Fault::Persistent, {"block 2", "record 2"}},
      {"bad last record of the first block", kFirstBlockLast, Fault::Persistent,
       join(firstBlock, singly(2, kFirstBlockLast))},
      {"bad first record of the second block", kSecondBlockFirst, Fault::Persistent,
       join(twoBlocks, singly(kSecondBlockFirst, kSecondBlockFirst))},
      // A fault that does not come back: the block's records are read singly,
      // then blocks again.
      {"a block read that fails once", kInSecondBlock, Fault::Transient,
       join(join(twoBlocks, singly(kSecondBlockFirst, kSecondBlockLast)),
            {blockFrom(kThirdBlockFirst)})},
      {"a block read that fails once at its first record", kSecondBlockFirst, Fault::Transient,
       join(join(twoBlocks, singly(kSecondBlockFirst, kSecondBlockLast)),
            {blockFrom(kThirdBlockFirst)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = fileBytes(kRecords, 10);
    FaultySource source(bytes, c.bad, c.fault);
    RecordBlocks blocks(source);
    std::int32_t n = 2;
    try {
      for (; n <= kRecords; ++n) {
        ASSERT_EQ(copyOf(blocks.record(n)), recordOf(bytes, n)) << "record " << n;
      }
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
  constexpr std::int32_t kRecords = kThirdBlockFirst + 60;
  // Records inside the first block, the middle one of three in a row.
  constexpr std::int32_t kInFirstBlock = kRecordsPerBlock / 2;
  const Bytes bytes = fileBytes(kRecords, 10);
  const auto recordsOf = [&](std::int32_t first, std::int32_t last) {
    const auto start = bytes.begin() + static_cast<std::ptrdiff_t>((first - 1) * kUserRecordSize);
    return Bytes(start, start + static_cast<std::ptrdiff_t>((last - first + 1) * kUserRecordSize));
  };
  FaultySource source(bytes, 0, Fault::None);
  RecordBlocks blocks(source);
  EXPECT_EQ(copyOf(blocks.records(2)), recordsOf(2, kFirstBlockLast));
  EXPECT_EQ(copyOf(blocks.records(kInFirstBlock)), recordsOf(kInFirstBlock, kFirstBlockLast));
  EXPECT_EQ(copyOf(blocks.record(kInFirstBlock + 1)), recordOf(bytes, kInFirstBlock + 1));
  EXPECT_EQ(copyOf(blocks.records(kInFirstBlock + 2)),
            recordsOf(kInFirstBlock + 2, kFirstBlockLast));
  EXPECT_EQ(copyOf(blocks.records(kSecondBlockFirst)),
            recordsOf(kSecondBlockFirst, kSecondBlockLast));
  EXPECT_EQ(copyOf(blocks.records(kSecondBlockLast)),
            recordsOf(kSecondBlockLast, kSecondBlockLast));
  EXPECT_EQ(copyOf(blocks.records(kThirdBlockFirst)), recordsOf(kThirdBlockFirst, kRecords));
  EXPECT_TRUE(blocks.records(kRecords + 1).empty());
  EXPECT_EQ(source.log, (std::vector<std::string>{"block 2", blockFrom(kSecondBlockFirst),
                                                  blockFrom(kThirdBlockFirst)}));

  const auto refused = [](auto&& read) {
    try {
      read();
    } catch (const Failure& failure) {
      return failure.kind() == FailureKind::Internal;
    }
    return false;
  };
  struct {
    const char* name;
    std::int32_t first, next;
  } const misuses[] = {
      {"the same record again", 2, 2},
      {"back", kInFirstBlock, kInFirstBlock - 1},
      {"a record skipped after the block", 2, kSecondBlockFirst + 1},
  };
  for (const auto& m : misuses) {
    SCOPED_TRACE(m.name);
    FaultySource fresh(bytes, 0, Fault::None);
    RecordBlocks again(fresh);
    (void)again.records(m.first);
    EXPECT_TRUE(refused([&] { again.records(m.next); }));
  }
}

// Where a block is read a record at a time, a search is handed one record at
// a time, so that a failure still lands on the record that fails.
TEST(RecordBlocks, HandsOutOneRecordAtATimeWhereABlockCannotBeRead) {
  constexpr std::int32_t kRecords = kThirdBlockFirst + 60;
  const Bytes bytes = fileBytes(kRecords, 0);
  FaultySource source(bytes, kInSecondBlock, Fault::Persistent);
  RecordBlocks blocks(source);
  EXPECT_EQ(blocks.records(2).size(), kRecordsPerBlock * kUserRecordSize);
  std::int32_t n = kSecondBlockFirst;
  try {
    for (; n <= kRecords; ++n) {
      ASSERT_EQ(copyOf(blocks.records(n)), recordOf(bytes, n)) << "record " << n;
    }
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::ReadWriteError);
    EXPECT_EQ(n, kInSecondBlock);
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
