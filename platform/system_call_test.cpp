/*
 * Checks the system-call helpers against real kernel pipes, so that the errno values and short
 * transfers come from the system itself. A test shapes what a helper meets by closing one end or
 * making it non-blocking, and uses a forked child or a second thread where the other side must act
 * meanwhile. Whoever closes an end early also sets its field to -1, which keeps the destructor
 * from closing that number again.
 */
#include "platform/system_call.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "tests/harness/polling.h"
#include "tests/harness/process_state.h"

namespace peltaro {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    read = ends[0];
    write = ends[1];
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

TEST(SystemCallTest, AccessIsRefusedByPermissionsOrAReadOnlyFileSystem) {
  const struct {
    int error;
    bool refused;
  } cases[] = {
      {EACCES, true},
      {EPERM, true},
      {EROFS, true},
      // Failures that a weaker access mode would not mend.
      {0, false},
      {ENOENT, false},
      {EISDIR, false},
      {ENOSPC, false},
      {EINTR, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(isAccessRefused(c.error), c.refused);
  }
}

TEST(SystemCallTest, WriteAllWaitsOutANonBlockingPipeThatIsFull) {
  Pipe pipe;
  // Were this end blocking, the kernel itself would wait for room and writeAll would never see
  // EAGAIN.
  ASSERT_EQ(::fcntl(pipe.write, F_SETFL, O_NONBLOCK), 0);
  const std::string bytes(256 * 1024, 'x');  // more than a pipe holds
  std::string drained;
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    char buffer[4096];
    std::size_t total = 0;
    ::close(pipe.write);
    // The child has closed its copy of the write end, so read returns 0 once the parent closes the
    // last one.
    for (ssize_t n; (n = ::read(pipe.read, buffer, sizeof buffer)) > 0;)
      total += static_cast<std::size_t>(n);
    ::_exit(total == bytes.size() ? 0 : 1);
  }
  ::close(pipe.read);
  pipe.read = -1;
  const TransferResult result = writeAll(pipe.write, bytes);
  EXPECT_TRUE(result.complete());
  EXPECT_EQ(result.done, bytes.size());
  ::close(pipe.write);
  pipe.write = -1;
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SystemCallTest, WriteAllReportsTheErrorThatStopsIt) {
  Pipe pipe;
  ::close(pipe.read);
  pipe.read = -1;
  // By default SIGPIPE would kill the test process; ignored, it lets the write fail with EPIPE.
  auto* previous = std::signal(SIGPIPE, SIG_IGN);
  const TransferResult result = writeAll(pipe.write, "bytes");
  std::signal(SIGPIPE, previous);
  EXPECT_FALSE(result.complete());
  EXPECT_EQ(result.error, EPIPE);
  EXPECT_EQ(result.done, 0u);
}

TEST(SystemCallTest, ReadFullStopsAtTheEndOfTheFile) {
  Pipe pipe;
  ASSERT_EQ(::write(pipe.write, "abc", 3), 3);
  ::close(pipe.write);
  pipe.write = -1;
  char buffer[8] = {};
  // Asks for 8 bytes: 3 arrive, then the closed write end gives the end of the file.
  const TransferResult result = readFull(pipe.read, buffer, sizeof buffer);
  EXPECT_TRUE(result.complete());
  EXPECT_EQ(result.done, 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

TEST(SystemCallTest, ReadSomeWaitsForANonBlockingPipeAndTellsItsEnd) {
  Pipe pipe;
  ASSERT_EQ(::fcntl(pipe.read, F_SETFL, O_NONBLOCK), 0);
  // Taken before the thread starts, since gettid inside the lambda would name the writer.
  const pid_t reader = ::gettid();
  std::thread writer([&] {
    // Written only once the read waits, so that it first finds the pipe empty.
    harness::pollUntil([&] { return harness::waitsForInput(reader); }, std::chrono::seconds(15),
                       std::chrono::milliseconds(1));
    EXPECT_EQ(::write(pipe.write, "late", 4), 4);
    ::close(pipe.write);
    pipe.write = -1;
  });
  char buffer[8] = {};
  const TransferResult first = readSome(pipe.read, buffer, sizeof buffer);
  // Reads behind the 4 bytes of "late" into the 4 left, and waits until the writer closes its end.
  const TransferResult end = readSome(pipe.read, buffer + first.done, sizeof buffer - first.done);
  writer.join();
  EXPECT_TRUE(first.complete());
  EXPECT_EQ(std::string(buffer, first.done), "late");
  EXPECT_TRUE(end.complete());
  EXPECT_EQ(end.done, 0u);
}

TEST(SystemCallTest, CloseDescriptorReportsABadDescriptor) {
  Pipe pipe;
  EXPECT_EQ(closeDescriptor(pipe.read), 0);
  // The number is still free, as nothing was opened in between.
  EXPECT_EQ(closeDescriptor(pipe.read), EBADF);
  pipe.read = -1;
}

}  // namespace
}  // namespace peltaro
