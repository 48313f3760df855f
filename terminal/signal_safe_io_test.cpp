#include "terminal/signal_safe_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace peltaro {
namespace {

// More than a pipe holds, into a pipe whose writing end does not block:
// the write goes through in parts, waiting whenever the pipe is full.
TEST(SignalSafeIoTest, WritesEveryByteThroughPartialWritesAndAFullPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const std::string bytes(300000, 'x');
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, n);
  });
  signal_safe::writeAll(ends[1], bytes);
  ::close(ends[1]);
  reader.join();
  ::close(ends[0]);
  EXPECT_EQ(received.size(), bytes.size());
}

}  // namespace
}  // namespace peltaro
