#pragma once

// What the two ways of saving the settings file share (settings_save.cpp
// chooses the way, settings_in_place.cpp writes in place). Internal to the
// settings library.

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/failure.h"
#include "platform/system_call.h"

namespace peltaro {

/// Throws the Failure of a save step, naming the settings file; `cause` is
/// the line that tells the operator what failed.
[[noreturn]] void failSave(FailureKind kind, const char* operation, std::string cause);

/// The cause of a save step that the system refused with `error`, e.g.
/// "PELTARO.CFG could not be written: Permission denied".
std::string saveCause(std::string_view notDone, int error);

/// An open descriptor, closed when it goes; a failure of that close is no
/// concern of the save (the one that counts is made and checked apart).
class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (descriptor_ >= 0) closeDescriptor(descriptor_);
  }
  int get() const { return descriptor_; }

 private:
  int descriptor_;
};

/// The settings file that stands before a save, open for writing.
struct SettingsFile {
  Descriptor writer;
  struct stat status;
  std::string path;  ///< after every link
};

/// Writes `bytes` over the contents of `file`, which keeps its name, links,
/// owner, group, mode and attributes. The old contents are read first and
/// put back when a step fails, and a failure is thrown: PartlyWritten when
/// putting back failed too. A termination signal during the write waits
/// until the file is new or put back.
void writeInPlace(const SettingsFile& file, const std::string& bytes);

}  // namespace peltaro
