#include "userfile/record_blocks.h"

#include <algorithm>

#include "platform/failure.h"

namespace peltaro {

namespace {

constexpr std::size_t kBlockBytes = static_cast<std::size_t>(kRecordsPerBlock) * kUserRecordSize;

}  // namespace

UserFileSource::UserFileSource(UserFile& file) : file_(file) { file_.adviseReadingInOrder(); }

TransferResult UserFileSource::readRecords(std::int32_t first, std::span<std::uint8_t> buffer) {
  return file_.readRecords(first, buffer);
}

bool UserFileSource::readRecord(std::int32_t n, UserRecord& record) {
  file_.readRecord(n, record);
  return !file_.atEnd();
}

RecordBlocks::RecordBlocks(RecordSource& source)
    : source_(source), block_(std::make_unique_for_overwrite<std::uint8_t[]>(kBlockBytes)) {}

std::span<const std::uint8_t> RecordBlocks::record(std::int32_t n) {
  const std::span<const std::uint8_t> at = records(n);
  if (at.empty()) {
    return at;
  }
  handedEnd_ = n + 1;
  return at.first(kUserRecordSize);
}

std::span<const std::uint8_t> RecordBlocks::records(std::int32_t n) {
  // Skipping a record, or going back, would hide the failure of a record
  // that one transfer per record would have met.
  if (handedEnd_ != 0 && (n <= lastFirst_ || n > handedEnd_)) {
    throw Failure(FailureKind::Internal, "record");
  }
  const std::span<const std::uint8_t> at = recordsAt(n);
  lastFirst_ = n;
  handedEnd_ =
      n + std::max<std::int32_t>(1, static_cast<std::int32_t>(at.size() / kUserRecordSize));
  return at;
}

std::span<const std::uint8_t> RecordBlocks::recordsAt(std::int32_t n) {
  if (n < onItsOwnUntil_) {
    return recordOnItsOwn(n);
  }
  if (n < blockFirst_ || n >= blockFirst_ + blockRecords_) {
    if (fileEndsInBlock_ && n == blockFirst_ + blockRecords_) {
      return {};
    }
    // A record number that readRecord refuses is refused the same way.
    if (n < 1 || n > kLastRecordNumber) {
      return recordOnItsOwn(n);
    }
    readBlockFrom(n);
    if (n < onItsOwnUntil_) {
      return recordOnItsOwn(n);
    }
    if (blockRecords_ == 0) {
      return {};
    }
  }
  const auto index = static_cast<std::size_t>(n - blockFirst_);
  const auto count = static_cast<std::size_t>(blockRecords_) - index;
  return {block_.get() + index * kUserRecordSize, count * kUserRecordSize};
}

std::span<const std::uint8_t> RecordBlocks::recordOnItsOwn(std::int32_t n) {
  if (!source_.readRecord(n, single_)) {
    return {};
  }
  return single_;
}

void RecordBlocks::readBlockFrom(std::int32_t n) {
  // The block stops at the last addressable record, so that the record after
  // it is asked of readRecord, which refuses it.
  const std::int32_t records = std::min(kRecordsPerBlock, kLastRecordNumber - n + 1);
  const std::size_t bytes = static_cast<std::size_t>(records) * kUserRecordSize;
  const TransferResult got = source_.readRecords(n, {block_.get(), bytes});
  blockFirst_ = n;
  if (!got.complete()) {
    // Read singly, a failing record fails on its own and every record
    // before it is still handed out.
    blockRecords_ = 0;
    fileEndsInBlock_ = false;
    onItsOwnUntil_ = n + records;
    return;
  }
  // A partial record at the end is the end of the file, as readRecord's
  // at-end flag says of it.
  blockRecords_ = static_cast<std::int32_t>(got.done / kUserRecordSize);
  fileEndsInBlock_ = got.done < bytes;
}

}  // namespace peltaro
