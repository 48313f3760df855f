/* Preloaded into the program by the fault tests: makes one chosen file
 * operation fail, on files whose path matches a pattern, without touching
 * the program. Driven by the environment:
 *
 *   PELTARO_FAULT_OPERATION  open, read, pread, write, pwrite, fsync,
 *                            fdatasync, rename or close
 *   PELTARO_FAULT_PATH       fnmatch pattern for the path as the program
 *                            passes it (open, rename: either name); the
 *                            descriptor operations count only on descriptors
 *                            opened under a matching path
 *   PELTARO_FAULT_CALL       which matching call fails, from 1; 0: every one
 *   PELTARO_FAULT_ERROR      the errno to fail with; 0 makes a read or write
 *                            transfer only half of what was asked, a short
 *                            transfer rather than an error
 *   PELTARO_FAULT_LOG        optional file that gets one line per fault
 *                            injected, so a test can tell that it struck
 *
 * A failed close still closes the descriptor, as close does on Linux. */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))
#define MAX_TRACKED 4096

static int configured;
static char operation[32];
static const char* pattern;
static long wantedCall;
static int injectedError;
static const char* logPath;
static long callsSeen;
static unsigned char tracked[MAX_TRACKED];

static int (*realOpen)(const char*, int, ...);
static int (*realOpenat)(int, const char*, int, ...);
static ssize_t (*realRead)(int, void*, size_t);
static ssize_t (*realPread)(int, void*, size_t, off_t);
static ssize_t (*realWrite)(int, const void*, size_t);
static ssize_t (*realPwrite)(int, const void*, size_t, off_t);
static int (*realFsync)(int);
static int (*realFdatasync)(int);
static int (*realRename)(const char*, const char*);
static int (*realRenameat)(int, const char*, int, const char*);
static int (*realRenameat2)(int, const char*, int, const char*, unsigned);
static int (*realClose)(int);

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

static void configure(void) {
  if (configured) return;
  configured = 1;
  realOpen = next("open");
  realOpenat = next("openat");
  realRead = next("read");
  realPread = next("pread");
  realWrite = next("write");
  realPwrite = next("pwrite");
  realFsync = next("fsync");
  realFdatasync = next("fdatasync");
  realRename = next("rename");
  realRenameat = next("renameat");
  realRenameat2 = next("renameat2");
  realClose = next("close");
  const char* op = getenv("PELTARO_FAULT_OPERATION");
  if (op != NULL) snprintf(operation, sizeof operation, "%s", op);
  pattern = getenv("PELTARO_FAULT_PATH");
  const char* call = getenv("PELTARO_FAULT_CALL");
  wantedCall = call != NULL ? strtol(call, NULL, 10) : 1;
  const char* error = getenv("PELTARO_FAULT_ERROR");
  injectedError = error != NULL ? (int)strtol(error, NULL, 10) : EIO;
  logPath = getenv("PELTARO_FAULT_LOG");
}

static int matches(const char* path) {
  return path != NULL && pattern != NULL && fnmatch(pattern, path, 0) == 0;
}

static int isTracked(int fd) { return fd >= 0 && fd < MAX_TRACKED && tracked[fd]; }

static void note(const char* op, long call) {
  if (logPath == NULL) return;
  int fd = realOpen(logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  char line[96];
  int length = snprintf(line, sizeof line, "%s %ld %d\n", op, call, injectedError);
  if (length > 0) {
    ssize_t ignored = realWrite(fd, line, (size_t)length);
    (void)ignored;
  }
  realClose(fd);
}

/* Counts a call of `op` that qualifies; true when this one is to fail. */
static int strikes(const char* op) {
  configure();
  if (strcmp(operation, op) != 0) return 0;
  ++callsSeen;
  if (wantedCall != 0 && callsSeen != wantedCall) return 0;
  note(op, callsSeen);
  return 1;
}

static int afterOpen(const char* path, int fd) {
  if (fd >= 0 && fd < MAX_TRACKED) tracked[fd] = (unsigned char)matches(path);
  return fd;
}

static int openAt(int dir, const char* path, int flags, mode_t mode) {
  configure();
  if (matches(path) && strikes("open")) {
    errno = injectedError;
    return -1;
  }
  int fd = dir == AT_FDCWD ? realOpen(path, flags, mode) : realOpenat(dir, path, flags, mode);
  return afterOpen(path, fd);
}

static mode_t modeArgument(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

EXPORT int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openAt(AT_FDCWD, path, flags, mode);
}

EXPORT int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openAt(AT_FDCWD, path, flags, mode);
}

EXPORT int openat(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openAt(dir, path, flags, mode);
}

EXPORT int openat64(int dir, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeArgument(flags, arguments);
  va_end(arguments);
  return openAt(dir, path, flags, mode);
}

/* What fortified callers reach instead of open. */
EXPORT int __open_2(const char* path, int flags) { return openAt(AT_FDCWD, path, flags, 0); }
EXPORT int __open64_2(const char* path, int flags) { return openAt(AT_FDCWD, path, flags, 0); }
EXPORT int __openat_2(int dir, const char* path, int flags) { return openAt(dir, path, flags, 0); }
EXPORT int __openat64_2(int dir, const char* path, int flags) {
  return openAt(dir, path, flags, 0);
}

/* A short transfer moves half of what was asked, at least one byte. */
static size_t shortened(size_t count) { return count > 1 ? count / 2 : count; }

static ssize_t readOn(int fd, void* buffer, size_t count, const off_t* offset, const char* op) {
  configure();
  if (isTracked(fd) && strikes(op)) {
    if (injectedError != 0) {
      errno = injectedError;
      return -1;
    }
    count = shortened(count);
  }
  return offset != NULL ? realPread(fd, buffer, count, *offset) : realRead(fd, buffer, count);
}

EXPORT ssize_t read(int fd, void* buffer, size_t count) {
  return readOn(fd, buffer, count, NULL, "read");
}
EXPORT ssize_t __read_chk(int fd, void* buffer, size_t count, size_t size) {
  (void)size;
  return readOn(fd, buffer, count, NULL, "read");
}
EXPORT ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  return readOn(fd, buffer, count, &offset, "pread");
}
EXPORT ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return readOn(fd, buffer, count, &offset, "pread");
}
EXPORT ssize_t __pread_chk(int fd, void* buffer, size_t count, off_t offset, size_t size) {
  (void)size;
  return readOn(fd, buffer, count, &offset, "pread");
}
EXPORT ssize_t __pread64_chk(int fd, void* buffer, size_t count, off_t offset, size_t size) {
  (void)size;
  return readOn(fd, buffer, count, &offset, "pread");
}

static ssize_t writeOn(int fd, const void* buffer, size_t count, const off_t* offset,
                       const char* op) {
  configure();
  if (isTracked(fd) && strikes(op)) {
    if (injectedError != 0) {
      errno = injectedError;
      return -1;
    }
    count = shortened(count);
  }
  return offset != NULL ? realPwrite(fd, buffer, count, *offset) : realWrite(fd, buffer, count);
}

EXPORT ssize_t write(int fd, const void* buffer, size_t count) {
  return writeOn(fd, buffer, count, NULL, "write");
}
EXPORT ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  return writeOn(fd, buffer, count, &offset, "pwrite");
}
EXPORT ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  return writeOn(fd, buffer, count, &offset, "pwrite");
}

EXPORT int fsync(int fd) {
  configure();
  if (isTracked(fd) && strikes("fsync")) {
    errno = injectedError;
    return -1;
  }
  return realFsync(fd);
}

EXPORT int fdatasync(int fd) {
  configure();
  if (isTracked(fd) && strikes("fdatasync")) {
    errno = injectedError;
    return -1;
  }
  return realFdatasync(fd);
}

static int renameStrikes(const char* from, const char* to) {
  configure();
  return (matches(from) || matches(to)) && strikes("rename");
}

EXPORT int rename(const char* from, const char* to) {
  if (renameStrikes(from, to)) {
    errno = injectedError;
    return -1;
  }
  return realRename(from, to);
}

EXPORT int renameat(int fromDir, const char* from, int toDir, const char* to) {
  if (renameStrikes(from, to)) {
    errno = injectedError;
    return -1;
  }
  return realRenameat(fromDir, from, toDir, to);
}

EXPORT int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  if (renameStrikes(from, to)) {
    errno = injectedError;
    return -1;
  }
  return realRenameat2(fromDir, from, toDir, to, flags);
}

EXPORT int close(int fd) {
  configure();
  const int strike = isTracked(fd) && strikes("close");
  if (fd >= 0 && fd < MAX_TRACKED) tracked[fd] = 0;
  const int result = realClose(fd);
  if (strike) {
    errno = injectedError;
    return -1;
  }
  return result;
}
