#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos_path.h"
#include "platform/extended_attributes.h"
#include "platform/failure.h"
#include "platform/inode_flags.h"
#include "platform/regular_file.h"
#include "platform/system_call.h"
#include "platform/termination.h"
#include "settings/settings_file.h"
#include "settings/settings_items.h"
#include "settings/settings_write.h"

// The save takes one of two ways, chosen before the settings file is
// written to. Replacing it by a renamed temporary is atomic, but a new file
// loses what the old one had unless it can be given all of it: so that way
// is taken only for a new file, or for one with a single name whose
// directory lets this user create the temporary, and whose owner, group,
// extended attributes (the ACL among them), inode flags and mode the
// temporary can be given, and which is no mount point. Otherwise the file is written in place, as
// editors that care about such things write it. A name that is no regular file, or a file that this
// user may not open for writing, is refused before either.

namespace peltaro {

namespace {

// The file that stands at the end of `end`'s links, open for writing: the
// open itself is the check of write access, with the effective ids, the
// ACL, a read-only mount and all, that the system makes. A name that is
// missing, and whose links may lead to a new file of this user, gives none;
// anything else, a link planted by another account among it, is refused
// before anything is written.
std::optional<SettingsFile> openExisting(const LinkEnd& end) {
  SettingsFile file{FileDescriptor(openLinkEnd(end, O_WRONLY)), {}, end.path};
  if (file.writer.get() < 0) {
    const int error = errno;
    const bool missing = error == ENOENT || error == ENOTDIR;
    if (missing && linksMayLeadTo(end, ::geteuid())) return std::nullopt;
    if (missing) {
      failSettingsFile(
          FailureKind::AccessError, "open",
          std::string(kSettingsFileName) +
              " was not written: it is a link that another account could lead elsewhere");
    }
    failSettingsFile(failureKindOf(FileStep::Open, error), "open",
                     openCause(kSettingsFileName, "opened for writing", error));
  }
  if (::fstat(file.writer.get(), &file.status) != 0) {
    failSettingsFile(FailureKind::ReadWriteError, "fstat", settingsCause("read", errno));
  }
  return file;
}

// A change that this user may not make to a file (its owner, group or an
// attribute): the way that would need it is not taken.
bool isNotPermitted(int error) {
  return error == EPERM || error == EINVAL || error == EACCES || error == ENOTSUP ||
         error == EOPNOTSUPP;
}

// The temporary file of one save, beside the file it replaces: removed again
// unless it has been renamed over that file.
class TemporaryFile {
  static constexpr int kNameAttempts = 100;

 public:
  // Creates it; created() tells whether that worked, error() why not.
  explicit TemporaryFile(const std::string& target) {
    // Exclusive creation never follows a link or reuses someone else's file.
    // A save killed earlier leaves its temporary behind, and a process in a
    // container tends to get the same id on every run, so a name that is
    // taken is passed over rather than failing every later save.
    const std::string stem = target + "." + std::to_string(::getpid());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      path_ = stem + (attempt == 0 ? "" : "-" + std::to_string(attempt)) + ".tmp";
      descriptor_ = retryOnInterrupt([&] {
        return ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kSettingsFileMode);
      });
      if (descriptor_ >= 0 || errno != EEXIST) break;
    }
    created_ = descriptor_ >= 0;
    error_ = created_ ? 0 : errno;
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (descriptor_ >= 0) closeDescriptor(descriptor_);
    if (created_ && !renamed_) retryOnInterrupt([&] { return ::unlink(path_.c_str()); });
  }

  bool created() const { return created_; }
  int error() const { return error_; }

  void write(const std::string& bytes) {
    const TransferResult result = writeAll(descriptor_, bytes);
    if (!result.complete())
      failSettingsFile(failureKindOf(FileStep::Transfer, result.error), "write",
                       settingsCause("written", result.error));
  }

  // Gives the new file everything the old one has that a reader may depend
  // on: owner and group, extended attributes, mode. Returns false when this
  // user may not give it all of them.
  bool keepEverything(const SettingsFile& old) {
    // Owner first: changing it clears the set-id bits that the mode gives back.
    if (retryOnInterrupt(
            [&] { return ::fchown(descriptor_, old.status.st_uid, old.status.st_gid); }) != 0) {
      if (isNotPermitted(errno)) return false;
      failSettingsFile(FailureKind::ReadWriteError, "fchown", settingsCause("written", errno));
    }
    std::vector<ExtendedAttribute> attributes;
    if (readExtendedAttributes(old.writer.get(), attributes) != 0) {
      failSettingsFile(FailureKind::ReadWriteError, "flistxattr", settingsCause("read", errno));
    }
    if (const int error = setExtendedAttributes(descriptor_, attributes); error != 0) {
      if (isNotPermitted(error)) return false;
      failSettingsFile(failureKindOf(FileStep::Transfer, error), "fsetxattr",
                       settingsCause("written", error));
    }
    // The flags chattr sets (no dump, synchronous writes, ...), which the
    // new file would otherwise lose or take from its directory instead.
    if (const int error = keepInodeFlags(old.writer.get(), descriptor_); error != 0) {
      if (isNotPermitted(error) || error == ENOTTY) return false;
      failSettingsFile(FailureKind::ReadWriteError, "ioctl", settingsCause("written", error));
    }
    // Last, since setting an ACL sets the group bits of the mode too.
    if (retryOnInterrupt([&] { return ::fchmod(descriptor_, old.status.st_mode & 07777); }) != 0) {
      failSettingsFile(FailureKind::ReadWriteError, "fchmod", settingsCause("written", errno));
    }
    return true;
  }

  void sync() {
    if (retryOnInterrupt([&] { return ::fsync(descriptor_); }) != 0) {
      const int error = errno;
      failSettingsFile(failureKindOf(FileStep::Transfer, error), "fsync",
                       settingsCause("written", error));
    }
  }

  void close() {
    const int error = closeDescriptor(descriptor_);
    descriptor_ = -1;
    if (error != 0)
      failSettingsFile(failureKindOf(FileStep::Transfer, error), "close",
                       settingsCause("written", error));
  }

  // Returns false where `target` is a mount point (a file bind-mounted into
  // place, say), which only writing in place can change.
  bool renameOver(const std::string& target) {
    if (retryOnInterrupt([&] { return ::rename(path_.c_str(), target.c_str()); }) != 0) {
      const int error = errno;
      if (error == EBUSY || error == EXDEV) return false;
      const bool refused = isAccessRefused(error) || error == EISDIR || error == ENOTEMPTY;
      failSettingsFile(
          refused ? FailureKind::AccessError : failureKindOf(FileStep::Transfer, error), "rename",
          settingsCause("written", error));
    }
    renamed_ = true;
    return true;
  }

 private:
  std::string path_;
  int descriptor_ = -1;
  int error_ = 0;
  bool created_ = false;
  bool renamed_ = false;
};

// The rename is durable only once the directory that holds it is synced.
// The new file is in place by then, so a directory that this user may write
// but not read, or a file system that cannot sync directories, must not turn
// the save into a reported failure; only an error of the sync itself does.
void syncDirectory(const std::string& directory) {
  int descriptor = retryOnInterrupt(
      [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (descriptor < 0) return;
  int result = retryOnInterrupt([&] { return ::fsync(descriptor); });
  int error = errno;
  closeDescriptor(descriptor);
  if (result != 0 && error != EINVAL && error != ENOTSUP) {
    failSettingsFile(failureKindOf(FileStep::Transfer, error), "fsync",
                     settingsCause("written", error));
  }
}

// Replaces `target` (`old`, if there is one) by a temporary renamed over
// it. Returns false, with nothing changed and the temporary gone, where the
// temporary cannot keep all that the old file has.
bool replaceByRename(const std::string& target, const std::string& bytes, const SettingsFile* old) {
  TemporaryFile temporary(target);
  if (!temporary.created()) {
    const int error = temporary.error();
    if (old != nullptr && isAccessRefused(error)) return false;
    failSettingsFile(failureKindOf(FileStep::Create, error), "create",
                     settingsCause("created", error));
  }
  endIfTerminationPending();
  temporary.write(bytes);
  if (old != nullptr && !temporary.keepEverything(*old)) return false;
  endIfTerminationPending();
  temporary.sync();
  endIfTerminationPending();
  temporary.close();
  endIfTerminationPending();
  if (!temporary.renameOver(target)) {
    if (old == nullptr)
      failSettingsFile(FailureKind::AccessError, "rename", settingsCause("written", EBUSY));
    return false;
  }
  syncDirectory(directoryOf(target));
  return true;
}

// A file mounted where it stands (a container's single-file volume) cannot
// be replaced, only written: it is the root of a mount, or of another file
// system than its directory's.
bool isMountPoint(const SettingsFile& file) {
  struct statx status {};
  if (::statx(file.writer.get(), "", AT_EMPTY_PATH, 0, &status) == 0 &&
      (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  struct stat directory {};
  return retryOnInterrupt([&] { return ::stat(directoryOf(file.path).c_str(), &directory); }) ==
             0 &&
         directory.st_dev != file.status.st_dev;
}

}  // namespace

void saveSettings(const GuestSettings& settings) {
  const std::string bytes = settingsBytes(settings);
  // Without a terminal, or on one that only prints lines, nothing else
  // records a termination signal; the save must still end whole.
  const TerminationRecording recording;
  // Saves to the file the lookup finds, whatever its letter case, so that no
  // second settings file appears beside it; through a link, to the file the
  // link leads to, in its own directory, so that a rename is atomic there.
  LinkEnd end;
  if (const int error = followLinks(resolveDosPath(kSettingsFileName), end); error != 0) {
    failSettingsFile(error == ELOOP ? FailureKind::AccessError : FailureKind::ReadWriteError,
                     "lstat", settingsCause("written", error));
  }
  const std::string& target = end.path;
  std::optional<SettingsFile> old = openExisting(end);
  if (!old) {
    replaceByRename(target, bytes, nullptr);
    return;
  }
  // A second name would keep the old contents after a rename.
  if (old->status.st_nlink == 1 && !isMountPoint(*old) && replaceByRename(target, bytes, &*old)) {
    return;
  }
  writeInPlace(*old, bytes);
}

}  // namespace peltaro
