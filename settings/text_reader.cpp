#include "settings/text_reader.h"

#include <utility>

#include "platform/failure.h"
#include "platform/system_call.h"

namespace peltaro {

TextReader::TextReader(int descriptor, std::string fileName)
    : descriptor_(descriptor), fileName_(std::move(fileName)), buffer_(kBufferSize, '\0') {}

TextReader TextReader::overText(std::string text) {
  TextReader reader;
  reader.buffer_ = std::move(text);
  reader.filled_ = reader.buffer_.size();
  reader.exhausted_ = true;
  return reader;
}

int TextReader::peek() {
  if (position_ == filled_ && !fill()) return kEnd;
  int byte = static_cast<unsigned char>(buffer_[position_]);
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
    if (peek() == '\n') advance();
  } else if (peek() == '\n') {
    advance();
  }
}

std::string TextReader::endCause() const {
  if (fileName_.empty() || itemName_.empty()) return {};
  return fileName_ + " ended before " + std::string(itemName_) + ".";
}

std::string TextReader::numberCause(std::string_view item) const {
  if (fileName_.empty() || itemName_.empty()) return {};
  return fileName_ + " holds no readable number for " + std::string(itemName_) + ": " +
         std::string(item);
}

bool TextReader::fill() {
  // Once the physical end has been met it is not asked for again, so a file
  // that grows meanwhile still reads as ended.
  if (exhausted_) return false;
  const TransferResult result = readFull(descriptor_, buffer_.data(), buffer_.size());
  if (!result.complete()) {
    throw Failure(FailureKind::ReadWriteError, "read", fileName_,
                  systemCause(fileName_, "read", result.error));
  }
  // A block that is not full ends at the end of the file.
  exhausted_ = result.done < buffer_.size();
  position_ = 0;
  filled_ = result.done;
  return filled_ > 0;
}

}  // namespace peltaro
