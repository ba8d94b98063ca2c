// The caller's side of a socket the test hands a door: what the door sends,
// read while the sysop's pty is pumped, with the telnet commands and the
// ANSI sequences taken out, and keys sent as a telnet client sends them.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "tests/support/pty_terminal.h"

// The caller's side of an inherited socket: what the door sends, with the
// telnet commands and the ANSI sequences taken out, searched from where
// the last match ended.
class socket_caller {
 public:
  explicit socket_caller(int fd) : fd_(fd) {}
  bool wait_for(std::string_view text, pty_terminal& sysop, int timeout_ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
      size_t at = plain_.find(text, seen_);
      if (at != std::string::npos) {
        seen_ = at + text.size();
        return true;
      }
      sysop.pump(10);  // the sysop's screen must never hold the door up
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) return false;
        take(std::string_view(buf, static_cast<size_t>(n)));
      }
    }
    return false;
  }
  // Keys as a telnet client sends them: Enter is CR NUL.
  void send(std::string_view keys) {
    std::string bytes;
    for (char c : keys) {
      bytes += c;
      if (c == '\r') bytes += '\0';
    }
    (void)!write(fd_, bytes.data(), bytes.size());
  }
  const std::string& text() const { return plain_; }

 private:
  void take(std::string_view bytes) {
    for (unsigned char c : bytes) {
      if (iac_ > 0) {
        // IAC WILL/WONT/DO/DONT takes one more byte; a sub-negotiation runs to IAC SE.
        if (iac_ == 1 && c >= 251 && c <= 254) { iac_ = 2; continue; }
        if (iac_ == 1 && c == 250) { iac_ = 3; continue; }
        if (iac_ == 3) { if (c == 240) iac_ = 0; continue; }
        if (iac_ == 1 && c == 255) plain_ += static_cast<char>(c);
        iac_ = 0;
        continue;
      }
      if (c == 255) { iac_ = 1; continue; }
      if (escape_) {
        if (c != '[' && (c >= 0x40 && c <= 0x7e)) escape_ = false;
        continue;
      }
      if (c == 27) { escape_ = true; continue; }
      plain_ += static_cast<char>(c);
    }
  }
  int fd_;
  std::string plain_;
  size_t seen_ = 0;
  int iac_ = 0;
  bool escape_ = false;
};
