// A fresh temporary directory for one test: made and entered on
// construction, left and removed on destruction. Tests that touch files use
// it so that they never see each other's files or the source tree.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Whole-file helpers for setting up and checking files by host name,
  // relative to the scratch directory.
  void write_file(std::string_view name, std::string_view bytes) const;
  std::string read_file(std::string_view name) const;
  bool exists(std::string_view name) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

// How many times `what` stands in `text` (overlapping ones counted).
size_t count_of(const std::string& text, const std::string& what);

// The temporary files a crash-safe rewrite leaves in `dir`: ".NAME.PID.N.tmp".
std::vector<std::string> temporaries_in(const std::filesystem::path& dir);
