#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace peltaro::harness {

/// A fresh directory under the system's temporary directory, removed with
/// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The path of `name` inside the directory.
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

/// Every byte of the file; throws std::runtime_error when it cannot be read.
std::string readFile(const std::filesystem::path& file);

/// Creates or replaces the file with exactly these bytes; throws std::runtime_error on failure.
void writeFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace peltaro::harness
