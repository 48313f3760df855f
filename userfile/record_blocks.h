#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/system_call.h"
#include "userfile/user_file.h"
#include "userfile/user_record.h"

namespace peltaro {

/// Whole records read in one block by RecordBlocks: 335 x 1567 bytes, just under 512 KiB,
/// the size measured fastest from 1,000 to 2,000,000 records (doc/performance.md).
inline constexpr std::int32_t kRecordsPerBlock = 335;

/// Where RecordBlocks gets its bytes: blocks of the file, and single records
/// the way UserFile reads them.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  /// Reads `buffer.size()` bytes of whole records from record `first` on,
  /// fewer only at the end of the file or on an error, which the result then
  /// names (UserFile::readRecords).
  virtual TransferResult readRecords(std::int32_t first, std::span<std::uint8_t> buffer) = 0;
  /// UserFile::readRecord: throws as it does; returns false when the record
  /// was not whole (its at-end flag).
  virtual bool readRecord(std::int32_t n, UserRecord& record) = 0;
};

/// A RecordSource over an open UserFile; advises the system that the file
/// will be read front to back.
class UserFileSource final : public RecordSource {
 public:
  explicit UserFileSource(UserFile& file);
  TransferResult readRecords(std::int32_t first, std::span<std::uint8_t> buffer) override;
  bool readRecord(std::int32_t n, UserRecord& record) override;

 private:
  UserFile& file_;
};

/// Hands out the records of a file in order, read kRecordsPerBlock at a time,
/// with what one readRecord per record would give: a record that is not
/// whole is the end of the file, record numbers past kLastRecordNumber fail
/// as readRecord fails, and a block that cannot be read is read again one
/// record at a time from its first record, so that a failure is the one of
/// the record that fails. Allocates its block once, on construction.
class RecordBlocks {
 public:
  explicit RecordBlocks(RecordSource& source);

  /// The 1567 bytes of record `n`, or an empty span at the end of the file.
  /// Records must be asked for in order, each one after the one before
  /// (starting anywhere); throws what the source's readRecord throws.
  std::span<const std::uint8_t> record(std::int32_t n);

  /// Whole records from record `n` on, as many as are at hand without another
  /// read (the rest of the block, or `n` alone where records are read singly),
  /// or an empty span at the end of the file. The next call asks for any
  /// record after `n` up to the one after the last handed out, so a search can
  /// take up again after a record it stopped at; throws as record does.
  std::span<const std::uint8_t> records(std::int32_t n);

 private:
  std::span<const std::uint8_t> recordsAt(std::int32_t n);
  std::span<const std::uint8_t> recordOnItsOwn(std::int32_t n);
  void readBlockFrom(std::int32_t n);

  RecordSource& source_;
  std::unique_ptr<std::uint8_t[]> block_;
  UserRecord single_{};
  std::int32_t blockFirst_ = 0;     // the record number of the block's first record
  std::int32_t blockRecords_ = 0;   // the whole records held in the block
  bool fileEndsInBlock_ = false;    // the block reached the end of the file
  std::int32_t onItsOwnUntil_ = 0;  // records before this one are read singly
  std::int32_t lastFirst_ = 0;      // the first record handed out last, 0 before any
  std::int32_t handedEnd_ = 0;      // the record after the last one handed out
};

}  // namespace peltaro
