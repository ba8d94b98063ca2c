/*
 * Makes a uniquely named directory under the system's temporary one and turns it into the current
 * directory of the whole process, so nested objects must be destroyed in reverse order for the
 * starting directory to come back.
 */
#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

scratch_dir::scratch_dir() : previous_(std::filesystem::current_path()) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "ost-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
  std::filesystem::current_path(path_);
}

scratch_dir::~scratch_dir() {
  std::error_code ignored;
  // Leaves before removing, so that the process does not stand in a deleted directory. The
  // error_code overloads report failure without throwing out of the destructor.
  std::filesystem::current_path(previous_, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void scratch_dir::write_file(std::string_view name,
                             std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string scratch_dir::read_file(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

bool scratch_dir::exists(std::string_view name) const {
  return std::filesystem::exists(path_ / name);
}
