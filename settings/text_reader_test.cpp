/*
 * Drives TextReader over texts in memory and over real descriptors, checking where reading ends,
 * how blocks join and how a failed read is reported. Most cases drain the reader through readAll
 * and compare the bytes. Tests that open a descriptor close it themselves, since the reader does
 * not own it.
 */
#include "settings/text_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/failure.h"

namespace peltaro {
namespace {

// Starts at the reader's current position, so after a skip it returns just what is left.
std::string readAll(TextReader& reader) {
  std::string bytes;
  for (int c = reader.take(); c != TextReader::kEnd; c = reader.take()) {
    bytes += static_cast<char>(c);
  }
  return bytes;
}

// A file in the temporary directory holding `bytes`, removed at the end.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& bytes) {
    // mkstemp fills in the X's in place, so the name must be a writable array and is copied to
    // path_ afterwards.
    char name[] = "/tmp/peltaro-reader-XXXXXX";
    int descriptor = ::mkstemp(name);
    EXPECT_GE(descriptor, 0);
    path_ = name;
    EXPECT_EQ(::write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(descriptor);
  }
  ~TemporaryFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(TextReaderTest, EndsAtTheFirstCtrlZAndStaysThere) {
  // The literal is split because \x1a would otherwise take "c" and "d" as further hex digits.
  TextReader reader =
      TextReader::overText(std::string("ab\x1a"
                                       "cd",
                                       5));
  EXPECT_EQ(readAll(reader), "ab");
  reader.advance();
  EXPECT_EQ(reader.peek(), TextReader::kEnd);
  EXPECT_EQ(reader.take(), TextReader::kEnd);
}

TEST(TextReaderTest, ReadsAFileLongerThanItsBufferByteForByte) {
  std::string bytes;
  // Byte 26 becomes 0 so that the text does not end early. The period 251 does not divide the
  // 512-byte block, so a repeated block would show.
  for (int i = 0; i < 2000; ++i) bytes += static_cast<char>(i % 251 == 26 ? 0 : i % 251);
  bytes += std::string(
      "\xff\x1a"
      "after",
      7);
  TemporaryFile file(bytes);
  int descriptor = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  TextReader reader(descriptor, "F.TXT");
  // 2000 pattern bytes plus 0xff, which must read as 255 and not as kEnd (-1).
  EXPECT_EQ(readAll(reader), bytes.substr(0, 2001));
  EXPECT_EQ(reader.peek(), TextReader::kEnd);
  ::close(descriptor);
}

TEST(TextReaderTest, AFileThatCannotBeReadFails) {
  // A directory opens for reading, but read() on it fails.
  int descriptor = ::open("/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  TextReader reader(descriptor, "PELTARO.CFG");
  try {
    reader.peek();
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), FailureKind::ReadWriteError);
    EXPECT_EQ(failure.operation(), "read");
    EXPECT_EQ(failure.file(), "PELTARO.CFG");
  }
  ::close(descriptor);
}

TEST(TextReaderTest, SkipsOneLineEndOfEachForm) {
  struct Case {
    const char* text;
    const char* rest;
  } cases[] = {
      {"\r\nx", "x"},         {"\rx", "x"}, {"\nx", "x"},       {"\n\rx", "\rx"},
      {"\r\n\r\nx", "\r\nx"}, {"x", "x"},   {" \r\n", " \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextReader reader = TextReader::overText(c.text);
    reader.skipLineEnd();
    EXPECT_EQ(readAll(reader), c.rest);
  }
}

}  // namespace
}  // namespace peltaro
