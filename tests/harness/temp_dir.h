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

/// Makes `directory` the current directory for the life of the object, and
/// changes back afterwards.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& directory);
  ~CurrentDirectory();
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

/// Every byte of the file; throws std::runtime_error when it cannot be read.
std::string readFile(const std::filesystem::path& file);

/// Creates or replaces the file with exactly these bytes; throws std::runtime_error on failure.
void writeFile(const std::filesystem::path& file, std::string_view bytes);

}  // namespace peltaro::harness
