/*
 * Reads bytes one at a time from a descriptor through a buffer, or from a text held in memory. The
 * other reading methods go through peek, which refills the buffer when it is used up and reports
 * both the physical end and the end-of-file mark as kEnd.
 */
#include "console/number_text/text_reader.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/failure.h"

namespace peltaro {

TextReader::TextReader(int descriptor, std::string fileName)
    : descriptor_(descriptor), fileName_(std::move(fileName)), buffer_(kBufferSize, '\0') {}

TextReader TextReader::overText(std::string text) {
  TextReader reader;
  reader.buffer_ = std::move(text);
  reader.filled_ = reader.buffer_.size();
  // Keeps fill from reading a descriptor once the text is used up.
  reader.exhausted_ = true;
  return reader;
}

int TextReader::peek() {
  if (position_ == filled_ && !fill()) return kEnd;
  int byte = static_cast<unsigned char>(buffer_[position_]);
  // advance does not step past the mark, so the end, once met, is reported again on later calls
  // even if bytes follow it.
  return byte == kEndOfFileMark ? kEnd : byte;
}

void TextReader::advance() {
  if (peek() != kEnd) ++position_;
}

int TextReader::take() {
  int byte = peek();
  advance();
  return byte;
}

void TextReader::skipBlanks() {
  while (peek() == ' ') advance();
}

void TextReader::skipLineEnd() {
  if (peek() == '\r') {
    advance();
    // CR LF counts as one line end, but LF CR as two.
    if (peek() == '\n') advance();
  } else if (peek() == '\n') {
    advance();
  }
}

bool TextReader::fill() {
  // Once the physical end has been met it is not asked for again, so a file
  // that grows meanwhile still reads as ended.
  if (exhausted_) return false;
  for (;;) {
    // Overwrites the buffer from its start, which loses nothing because peek calls this only when
    // the bytes in it are used up.
    ssize_t count = ::read(descriptor_, buffer_.data(), buffer_.size());
    if (count > 0) {
      position_ = 0;
      filled_ = static_cast<std::size_t>(count);
      return true;
    }
    if (count == 0) {
      exhausted_ = true;
      return false;
    }
    // A read interrupted by a signal is tried again.
    if (errno != EINTR) throw Failure(FailureKind::ReadWriteError, "read", fileName_);
  }
}

}  // namespace peltaro
