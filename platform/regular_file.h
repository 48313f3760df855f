#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace peltaro {

/// Opens `path` as open(2) does with `flags` (EINTR retried), but only if it
/// is a regular file: its type is read from the object itself, found first
/// without opening it (O_PATH), and that same object is then opened, so that
/// a FIFO, a device or a socket is refused (errno EISDIR for a directory,
/// EINVAL for the rest) without ever being opened. O_NOFOLLOW refuses a link
/// at the end with ELOOP. No open makes a terminal the controlling one, and
/// none adds O_NONBLOCK: a file under another process's lease is waited for
/// until that lease is given up. With O_CREAT | O_EXCL the file made is new
/// and opened at once. Returns the descriptor, or -1 with errno set.
int openRegularFile(const char* path, int flags, mode_t mode = 0);

/// The cause line for an open by openRegularFile or openLinkEnd that failed
/// with `error`: systemCause's, with the refusal of what is no regular file
/// said as such rather than as EINVAL's words.
std::string openCause(std::string_view file, std::string_view notDone, int error);

/// Opens the file that `descriptor` is open on (or names, for O_PATH) once
/// more, with `flags` (O_NOCTTY added), whatever name it has now. Where
/// /proc is not mounted, `name` (if given) is opened instead and kept only
/// if it is still that file (else ESTALE). Returns the new descriptor, or
/// -1 with errno set.
int reopenFile(int descriptor, int flags, const char* name = nullptr);

/// How a whole file is locked against the other processes that lock it.
enum class FileLock { Shared, Exclusive };

/// Waits until the file open on `descriptor` is locked as `kind` (flock(2),
/// given up when the descriptor is closed). Returns 0, or the errno of a lock
/// that failed; a file system without locks (ENOLCK, EOPNOTSUPP, EINVAL)
/// counts as locked, since nobody else can lock the file there either.
int lockFile(int descriptor, FileLock kind);

/// Where a path leads once every symbolic link at its end is followed, and
/// who owns those links, first to last.
struct LinkEnd {
  std::string path;
  std::vector<uid_t> linkOwners;
};

/// Follows the symbolic links at the end of `path` by hand (relative ones
/// from their own directory); the end need not exist. Returns 0, or the
/// errno of an lstat that failed other than with ENOENT or ENOTDIR (the end
/// is missing then), ELOOP for more links than the system follows.
int followLinks(const std::string& path, LinkEnd& end);

/// Whether every link on the way to `end` may be followed to a file owned
/// by `fileOwner`: a link is trusted when it belongs to this process's
/// effective user, to root or to the owner of the file it leads to, so that
/// nobody can point another account's write at a file of their choosing.
bool linksMayLeadTo(const LinkEnd& end, uid_t fileOwner);

/// openRegularFile on `end.path` (a link put there since is refused), and
/// only where the links on the way are trusted for the file opened: else the
/// descriptor is closed again and errno is EACCES.
int openLinkEnd(const LinkEnd& end, int flags);

}  // namespace peltaro
