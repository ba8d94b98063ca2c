// Running this build's programs under the emulator (see emulation.h).
#include "tests/support/emulation.h"

#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr unsigned own_machine() {
#if defined(__x86_64__)
  return EM_X86_64;
#elif defined(__i386__)
  return EM_386;
#elif defined(__aarch64__)
  return EM_AARCH64;
#elif defined(__arm__)
  return EM_ARM;
#else
  return EM_NONE;
#endif
}

constexpr unsigned char own_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;

}  // namespace

std::string emulator() {
  const char* e = std::getenv("OST_EMULATOR");
  return e != nullptr ? e : "";
}

bool is_own_architecture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char header[20] = {};
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  if (std::memcmp(header, ELFMAG, SELFMAG) != 0 || header[EI_CLASS] != own_class) return false;
  // e_machine, little-endian on every architecture built here.
  const unsigned machine = header[18] | (header[19] << 8);
  return machine == own_machine();
}

std::vector<std::string> emulated_argv(std::vector<std::string> argv) {
  const std::string e = emulator();
  if (!e.empty() && !argv.empty() && is_own_architecture(argv[0])) argv.insert(argv.begin(), e);
  return argv;
}

std::string emulated_command(const std::string& path) {
  std::string command;
  for (const std::string& word : emulated_argv({path})) command += "'" + word + "' ";
  command.pop_back();
  return command;
}

bool process_runs(int pid, const std::string& stat_name, const std::string& name) {
  if (stat_name == name) return true;
  const std::string e = emulator();
  if (e.empty()) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string first, second;
  if (!std::getline(in, first, '\0') || !std::getline(in, second, '\0')) return false;
  return first == e && std::filesystem::path(second).filename() == name;
}
