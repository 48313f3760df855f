#include "platform/inode_flags.h"

#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace peltaro {
namespace {

// What a new file does not bring along by itself. The immutable and
// append-only flags are no concern: such a file is never opened for writing.
constexpr int kKeptFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL | FS_NODUMP_FL |
                           FS_NOATIME_FL | FS_JOURNAL_DATA_FL | FS_NOTAIL_FL | FS_NOCOW_FL |
                           FS_NOCOMP_FL | FS_DAX_FL;

// The flags of `descriptor`, none where the file system keeps none; the
// errno of a failed read.
int readFlags(int descriptor, int& flags) {
  flags = 0;
  if (::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0) return 0;
  const int error = errno;
  flags = 0;
  return error == ENOTTY || error == ENOTSUP || error == EINVAL || error == ENOSYS ? 0 : error;
}

}  // namespace

int keepInodeFlags(int from, int to) {
  int had = 0;
  int has = 0;
  if (const int error = readFlags(from, had); error != 0) return error;
  if (const int error = readFlags(to, has); error != 0) return error;
  const int wanted = (has & ~kKeptFlags) | (had & kKeptFlags);
  if (wanted == has) return 0;
  if (::ioctl(to, FS_IOC_SETFLAGS, &wanted) != 0) return errno;
  // Some file systems take the call and quietly keep what they cannot hold.
  int now = 0;
  if (const int error = readFlags(to, now); error != 0) return error;
  return (now & kKeptFlags) == (wanted & kKeptFlags) ? 0 : EOPNOTSUPP;
}

}  // namespace peltaro
