#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace peltaro {

/// Reads a text file one byte at a time. The text ends at its physical end or
/// at the first byte 26 (Ctrl-Z); that byte is never passed, so every later
/// read meets the end again.
class TextReader {
 public:
  /// What `peek` and `take` return once the text has ended.
  static constexpr int kEnd = -1;
  /// The byte that ends a text file before its physical end.
  static constexpr int kEndOfFileMark = 26;

  /// Reads from `descriptor`, which stays owned (and is closed) by the caller;
  /// `fileName` names the file in failures.
  TextReader(int descriptor, std::string fileName);

  /// Reads the bytes of `text` instead of a file.
  static TextReader overText(std::string text);

  /// The next byte (0-255) without taking it, or kEnd. Throws
  /// Failure(ReadWriteError, "read", file name) when the file cannot be read.
  int peek();

  /// Takes the next byte; does nothing at the end.
  void advance();

  /// Takes and returns the next byte, or returns kEnd.
  int take();

  /// Takes the blanks (32) that come next.
  void skipBlanks();

  /// Takes a line end if one comes next: CR LF counts once, and a CR or an LF
  /// alone is a line end too, so files edited with Linux tools read alike.
  void skipLineEnd();

  /// The file name given at construction (empty for a text).
  const std::string& fileName() const { return fileName_; }

  /// Names the item read next, e.g. "the credits", for the failure when the
  /// file ends before it.
  void nameItem(std::string_view name) { itemName_ = name; }
  /// The line that says the file ended before the named item, e.g.
  /// "PELTARO.CFG ended before the credits."; empty without a file or name.
  std::string endCause() const;
  /// The start of the line that says the named item is no number, e.g.
  /// "PELTARO.CFG holds no readable number for the credits: 1E39"; empty
  /// without a file or name.
  std::string numberCause(std::string_view item) const;

 private:
  static constexpr std::size_t kBufferSize = 512;

  TextReader() = default;
  bool fill();

  int descriptor_ = -1;
  std::string fileName_;
  std::string_view itemName_;
  // A file is read through `buffer_` a block at a time; a text is held whole
  // in it from the start. Positions are indices so a moved reader stays valid.
  std::string buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool exhausted_ = false;
};

}  // namespace peltaro
