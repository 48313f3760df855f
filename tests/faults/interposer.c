/* Preloaded into the program by the fault tests: makes one chosen file
 * operation fail, on files whose path matches a pattern, without touching
 * the program. Driven by the environment:
 *
 *   PELTARO_FAULT_OPERATION  open, read, pread, write, pwrite, fsync,
 *                            fdatasync, ftruncate, fchmod, fchown, rename,
 *                            close, tcsetattr (on any descriptor) or stat
 *                            (stat, lstat and fstatat by path). An open
 *                            with O_PATH only names a file and is no open;
 *                            the open of its /proc name (/proc/self/fd/N) is
 *                            an open of its file
 *   PELTARO_FAULT_PATH       fnmatch pattern for the path as the program
 *                            passes it (open, rename: either name); the
 *                            descriptor operations count only on descriptors
 *                            opened under a matching path, and on standard
 *                            input and output when it matches /dev/stdin or
 *                            /dev/stdout
 *   PELTARO_FAULT_CALL       which matching call fails, from 1; 0: every one
 *   PELTARO_FAULT_ERROR      the errno to fail with; 0 makes a read or write
 *                            transfer only half of what was asked, a short
 *                            transfer rather than an error. A comma list
 *                            (0,28,5) gives the struck call and the matching
 *                            calls right after it one value each
 *   PELTARO_FAULT_ACTION     fail (the default); kill, term or hup: the
 *                            struck call is carried out and the process then
 *                            sent SIGKILL (the points where a save may die),
 *                            SIGTERM or SIGHUP (a signal that comes right
 *                            then);
 *                            hold: the struck call is carried out unchanged
 *                            once its log line is written (a FIFO as the log
 *                            holds the program there until it is read);
 *                            change: just before the struck call is carried
 *                            out, its file is changed as another program
 *                            would change it (descriptor calls only);
 *                            stop: the process is sent SIGTSTP just before
 *                            and just after the struck call, which is
 *                            carried out unchanged (a stop that comes right
 *                            then, as the terminal's modes change)
 *   PELTARO_FAULT_CHANGE_AT  for change: the byte offset at which
 *   PELTARO_FAULT_CHANGE_BYTES  these bytes (two hex digits each) are written
 *   PELTARO_FAULT_TRUNCATE   for change: the length the file is cut to
 *   PELTARO_FAULT_LOG        optional file that gets one line per fault
 *                            injected, so a test can tell that it struck
 *   PELTARO_FAULT_TRACE      optional file that gets one line per matching
 *                            call of any operation, "OPERATION N OFFSET
 *                            COUNT" (N counts that operation's matching
 *                            calls, as PELTARO_FAULT_CALL does; OFFSET -1
 *                            where the call has none), so that a test can
 *                            list the calls a run makes and strike each
 *
 * A failed close still closes the descriptor, as close does on Linux. */
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))
#define MAX_TRACKED 4096
#define MAX_ERRORS 8
#define MAX_CHANGE 64

enum { ACTION_FAIL, ACTION_KILL, ACTION_TERM, ACTION_HOLD, ACTION_CHANGE, ACTION_STOP, ACTION_HUP };

static int configured;
static char operation[32];
static const char* pattern;
static long wantedCall;
static int injectedErrors[MAX_ERRORS];
static long errorCount;
static int action;
static const char* logPath;
static const char* tracePath;
static long callsSeen;
static unsigned char changeBytes[MAX_CHANGE];
static size_t changeCount;
static off_t changeAt = -1;
static off_t truncateTo = -1;

static const char* const kOperations[] = {"open",   "read",      "pread",     "write",  "pwrite",
                                          "fsync",  "fdatasync", "ftruncate", "fchmod", "fchown",
                                          "rename", "close",     "tcsetattr", "stat"};
#define OPERATION_COUNT (sizeof kOperations / sizeof kOperations[0])
static long tracedCalls[OPERATION_COUNT];
static unsigned char tracked[MAX_TRACKED];

static int (*realOpen)(const char*, int, ...);
static int (*realOpenat)(int, const char*, int, ...);
static ssize_t (*realRead)(int, void*, size_t);
static ssize_t (*realPread)(int, void*, size_t, off_t);
static ssize_t (*realWrite)(int, const void*, size_t);
static ssize_t (*realPwrite)(int, const void*, size_t, off_t);
static int (*realFsync)(int);
static int (*realFdatasync)(int);
static int (*realFtruncate)(int, off_t);
static int (*realFchmod)(int, mode_t);
static int (*realFchown)(int, uid_t, gid_t);
static int (*realRename)(const char*, const char*);
static int (*realRenameat)(int, const char*, int, const char*);
static int (*realRenameat2)(int, const char*, int, const char*, unsigned);
static int (*realClose)(int);
static int (*realTcsetattr)(int, int, const struct termios*);
static int (*realFstatat)(int, const char*, struct stat*, int);

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

static int matches(const char* path);
static int finish(int strike, int result);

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
  realFtruncate = next("ftruncate");
  realFchmod = next("fchmod");
  realFchown = next("fchown");
  realRename = next("rename");
  realRenameat = next("renameat");
  realRenameat2 = next("renameat2");
  realClose = next("close");
  realTcsetattr = next("tcsetattr");
  realFstatat = next("fstatat");
  const char* op = getenv("PELTARO_FAULT_OPERATION");
  if (op != NULL) snprintf(operation, sizeof operation, "%s", op);
  pattern = getenv("PELTARO_FAULT_PATH");
  const char* call = getenv("PELTARO_FAULT_CALL");
  wantedCall = call != NULL ? strtol(call, NULL, 10) : 1;
  const char* error = getenv("PELTARO_FAULT_ERROR");
  injectedErrors[0] = EIO;
  errorCount = 1;
  if (error != NULL) {
    errorCount = 0;
    for (char* end = (char*)error; errorCount < MAX_ERRORS; ++end) {
      injectedErrors[errorCount++] = (int)strtol(end, &end, 10);
      if (*end != ',') break;
    }
  }
  const char* chosen = getenv("PELTARO_FAULT_ACTION");
  action = chosen == NULL                  ? ACTION_FAIL
           : strcmp(chosen, "kill") == 0   ? ACTION_KILL
           : strcmp(chosen, "term") == 0   ? ACTION_TERM
           : strcmp(chosen, "hold") == 0   ? ACTION_HOLD
           : strcmp(chosen, "change") == 0 ? ACTION_CHANGE
           : strcmp(chosen, "stop") == 0   ? ACTION_STOP
           : strcmp(chosen, "hup") == 0    ? ACTION_HUP
                                           : ACTION_FAIL;
  const char* at = getenv("PELTARO_FAULT_CHANGE_AT");
  if (at != NULL) changeAt = (off_t)strtoll(at, NULL, 10);
  const char* bytes = getenv("PELTARO_FAULT_CHANGE_BYTES");
  for (; bytes != NULL && bytes[0] != '\0' && bytes[1] != '\0' && changeCount < MAX_CHANGE;
       bytes += 2) {
    const char digits[3] = {bytes[0], bytes[1], '\0'};
    changeBytes[changeCount++] = (unsigned char)strtoul(digits, NULL, 16);
  }
  const char* length = getenv("PELTARO_FAULT_TRUNCATE");
  if (length != NULL) truncateTo = (off_t)strtoll(length, NULL, 10);
  logPath = getenv("PELTARO_FAULT_LOG");
  tracePath = getenv("PELTARO_FAULT_TRACE");
  tracked[STDIN_FILENO] = (unsigned char)matches("/dev/stdin");
  tracked[STDOUT_FILENO] = (unsigned char)matches("/dev/stdout");
}

static int matches(const char* path) {
  return path != NULL && pattern != NULL && fnmatch(pattern, path, 0) == 0;
}

/* tracked[fd]: 0 not a matching file, 1 open on one, kNamesOnly an O_PATH
 * descriptor of one, on which no call counts. */
enum { kNamesOnly = 2 };

static int isTracked(int fd) { return fd >= 0 && fd < MAX_TRACKED && tracked[fd] == 1; }

static void appendLine(const char* path, const char* line, int length) {
  if (path == NULL || length <= 0) return;
  int fd = realOpen(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t ignored = realWrite(fd, line, (size_t)length);
  (void)ignored;
  realClose(fd);
}

static void note(const char* op, long call, int error) {
  char line[96];
  appendLine(logPath, line, snprintf(line, sizeof line, "%s %ld %d\n", op, call, error));
}

static void trace(const char* op, off_t offset, size_t count) {
  if (tracePath == NULL) return;
  for (size_t i = 0; i < OPERATION_COUNT; ++i) {
    if (strcmp(kOperations[i], op) != 0) continue;
    char line[128];
    appendLine(tracePath, line,
               snprintf(line, sizeof line, "%s %ld %lld %zu\n", op, ++tracedCalls[i],
                        (long long)offset, count));
  }
}

/* Whether a struck call is carried out rather than failed. */
static int carriesOut(void) { return action != ACTION_FAIL; }

/* Changes the file open on `fd` the way the environment says, as another
 * program writing it at that moment would. */
static void changeFile(int fd) {
  if (changeAt >= 0 && changeCount > 0) {
    ssize_t ignored = realPwrite(fd, changeBytes, changeCount, changeAt);
    (void)ignored;
  }
  if (truncateTo >= 0) {
    int ignored = realFtruncate(fd, truncateTo);
    (void)ignored;
  }
}

/* Counts a call of `op` that qualifies, at `offset` (-1: none) for `count`
 * bytes; true when this one is struck, with the errno (0: a short transfer)
 * it is to fail with in *error. */
static int strikesAt(const char* op, off_t offset, size_t count, int* error) {
  configure();
  trace(op, offset, count);
  if (strcmp(operation, op) != 0) return 0;
  ++callsSeen;
  const long index = wantedCall == 0 ? 0 : callsSeen - wantedCall;
  if (index < 0 || index >= errorCount) return 0;
  *error = injectedErrors[index];
  note(op, callsSeen, *error);
  return 1;
}

static int strikes(const char* op, int* error) { return strikesAt(op, -1, 0, error); }

/* The struck call has been carried out: ends the process there when asked. */
static void afterStrike(void) {
  if (action == ACTION_KILL) kill(getpid(), SIGKILL);
  if (action == ACTION_TERM) kill(getpid(), SIGTERM);
  if (action == ACTION_HUP) kill(getpid(), SIGHUP);
}

/* Whether `path` is the /proc name of a descriptor opened under a matching
 * path: opening it opens that same file again. */
static int reopensTracked(const char* path) {
  static const char kPrefix[] = "/proc/self/fd/";
  if (path == NULL || strncmp(path, kPrefix, sizeof kPrefix - 1) != 0) return 0;
  char* end = NULL;
  const long fd = strtol(path + sizeof kPrefix - 1, &end, 10);
  return end != path + sizeof kPrefix - 1 && *end == '\0' && fd >= 0 && fd < MAX_TRACKED &&
         tracked[fd] != 0;
}

static int afterOpen(int matching, int flags, int fd) {
  if (fd >= 0 && fd < MAX_TRACKED) {
    tracked[fd] = (unsigned char)(!matching ? 0 : (flags & O_PATH) ? kNamesOnly : 1);
  }
  return fd;
}

/* An O_PATH descriptor only names a file: it is tracked, so that opening
 * it again through /proc counts, but it is no open of the file itself. */
static int openAt(int dir, const char* path, int flags, mode_t mode) {
  configure();
  int error = 0;
  const int matching = matches(path) || reopensTracked(path);
  const int struck = matching && !(flags & O_PATH) && strikes("open", &error);
  if (struck && !carriesOut()) {
    errno = error;
    return -1;
  }
  int fd = dir == AT_FDCWD ? realOpen(path, flags, mode) : realOpenat(dir, path, flags, mode);
  afterOpen(matching, flags, fd);
  if (struck) afterStrike();
  return fd;
}

/* The calls that look a path up without opening it. */
static int statStrikes(const char* path) {
  configure();
  int error = 0;
  if (!matches(path) || !strikes("stat", &error)) return 0;
  if (carriesOut()) return 2;
  errno = error;
  return 1;
}

EXPORT int stat(const char* path, struct stat* status) {
  const int strike = statStrikes(path);
  return strike == 1 ? -1 : finish(strike, realFstatat(AT_FDCWD, path, status, 0));
}

EXPORT int lstat(const char* path, struct stat* status) {
  const int strike = statStrikes(path);
  return strike == 1 ? -1
                     : finish(strike, realFstatat(AT_FDCWD, path, status, AT_SYMLINK_NOFOLLOW));
}

EXPORT int fstatat(int dir, const char* path, struct stat* status, int flags) {
  const int strike = (flags & AT_EMPTY_PATH) && path[0] == '\0' ? 0 : statStrikes(path);
  return strike == 1 ? -1 : finish(strike, realFstatat(dir, path, status, flags));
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

enum { READING, WRITING };

/* A read or write (`direction`), at `offset` when not NULL, struck when it
 * is the chosen call. */
static ssize_t transferOn(int fd, void* buffer, size_t count, const off_t* offset, const char* op,
                          int direction) {
  configure();
  int error = 0;
  const int struck = isTracked(fd) && strikesAt(op, offset != NULL ? *offset : -1, count, &error);
  if (struck && !carriesOut()) {
    if (error != 0) {
      errno = error;
      return -1;
    }
    count = shortened(count);
  }
  if (struck && action == ACTION_CHANGE) changeFile(fd);
  ssize_t result;
  if (direction == WRITING) {
    result = offset != NULL ? realPwrite(fd, buffer, count, *offset) : realWrite(fd, buffer, count);
  } else {
    result = offset != NULL ? realPread(fd, buffer, count, *offset) : realRead(fd, buffer, count);
  }
  if (struck) afterStrike();
  return result;
}

static ssize_t readOn(int fd, void* buffer, size_t count, const off_t* offset, const char* op) {
  return transferOn(fd, buffer, count, offset, op, READING);
}

static ssize_t writeOn(int fd, const void* buffer, size_t count, const off_t* offset,
                       const char* op) {
  return transferOn(fd, (void*)buffer, count, offset, op, WRITING);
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

EXPORT ssize_t write(int fd, const void* buffer, size_t count) {
  return writeOn(fd, buffer, count, NULL, "write");
}
EXPORT ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  return writeOn(fd, buffer, count, &offset, "pwrite");
}
EXPORT ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  return writeOn(fd, buffer, count, &offset, "pwrite");
}

/* Whether a call that moves no data is struck: 0 not, 1 it is to fail
 * (errno set), 2 it is to be carried out (and the process then killed, when
 * asked). */
static int struckDescriptorCall(int fd, const char* op) {
  configure();
  int error = 0;
  if (!isTracked(fd) || !strikes(op, &error)) return 0;
  if (action == ACTION_CHANGE) changeFile(fd);
  if (carriesOut()) return 2;
  errno = error;
  return 1;
}

/* Hands back the real call's result, killing first when the strike says so. */
static int finish(int strike, int result) {
  if (strike == 2) afterStrike();
  return result;
}

EXPORT int fsync(int fd) {
  const int strike = struckDescriptorCall(fd, "fsync");
  return strike == 1 ? -1 : finish(strike, realFsync(fd));
}

EXPORT int fdatasync(int fd) {
  const int strike = struckDescriptorCall(fd, "fdatasync");
  return strike == 1 ? -1 : finish(strike, realFdatasync(fd));
}

EXPORT int ftruncate(int fd, off_t length) {
  const int strike = struckDescriptorCall(fd, "ftruncate");
  return strike == 1 ? -1 : finish(strike, realFtruncate(fd, length));
}

EXPORT int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

EXPORT int fchmod(int fd, mode_t mode) {
  const int strike = struckDescriptorCall(fd, "fchmod");
  return strike == 1 ? -1 : finish(strike, realFchmod(fd, mode));
}

EXPORT int fchown(int fd, uid_t owner, gid_t group) {
  const int strike = struckDescriptorCall(fd, "fchown");
  return strike == 1 ? -1 : finish(strike, realFchown(fd, owner, group));
}

static int renameStrikes(const char* from, const char* to) {
  configure();
  int error = 0;
  if (!(matches(from) || matches(to)) || !strikes("rename", &error)) return 0;
  if (carriesOut()) return 2;
  errno = error;
  return 1;
}

EXPORT int rename(const char* from, const char* to) {
  const int strike = renameStrikes(from, to);
  return strike == 1 ? -1 : finish(strike, realRename(from, to));
}

EXPORT int renameat(int fromDir, const char* from, int toDir, const char* to) {
  const int strike = renameStrikes(from, to);
  return strike == 1 ? -1 : finish(strike, realRenameat(fromDir, from, toDir, to));
}

EXPORT int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  const int strike = renameStrikes(from, to);
  return strike == 1 ? -1 : finish(strike, realRenameat2(fromDir, from, toDir, to, flags));
}

EXPORT int close(int fd) {
  configure();
  int error = 0;
  const int struck = isTracked(fd) && strikes("close", &error);
  if (fd >= 0 && fd < MAX_TRACKED) tracked[fd] = 0;
  const int result = realClose(fd);
  if (struck && carriesOut()) {
    afterStrike();
    return result;
  }
  if (struck) {
    errno = error;
    return -1;
  }
  return result;
}

EXPORT int tcsetattr(int fd, int when, const struct termios* settings) {
  configure();
  int error = 0;
  if (!strikes("tcsetattr", &error)) return realTcsetattr(fd, when, settings);
  if (action == ACTION_STOP) {
    kill(getpid(), SIGTSTP);
    const int result = realTcsetattr(fd, when, settings);
    const int saved = errno;
    kill(getpid(), SIGTSTP);
    errno = saved;
    return result;
  }
  if (carriesOut()) return finish(2, realTcsetattr(fd, when, settings));
  errno = error;
  return -1;
}
