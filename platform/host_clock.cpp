// The host layer on Linux, its clock and its waits: local time with the UTC
// offset of start-up, the test clock that waits advance instead of sleeping,
// and waiting with poll(2) on the keyboard, the caller's line and a
// self-pipe that the hang-up signals write to. The contract is
// platform/host.h.

#include "platform/host.h"

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>

namespace {

struct wait_source {
  int fd = -1;
  int events = 0;
};

struct clock_state {
  std::optional<int64_t> test_clock;
  bool offset_pinned = false;
  int32_t utc_offset = 0;
  wait_source sources[2];
  host_wait_hook wait_hook = nullptr;
  std::optional<int64_t> test_input_at;
};

clock_state& state() {
  static clock_state s;
  return s;
}

int32_t offset_now() {
  time_t now = time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  return static_cast<int32_t>(local.tm_gmtoff);
}

// Taken when the program loads, so that a daylight-saving change during a
// call neither looks like midnight nor shifts the time by an hour.
const int32_t startup_utc_offset = offset_now();

// The self-pipe that host_wake_wait writes to and every wait watches. What
// the signal handlers touch.
struct wake_pipe {
  volatile sig_atomic_t read_fd = -1;
  volatile sig_atomic_t write_fd = -1;
  volatile sig_atomic_t pending = 0;
};
wake_pipe wake;

void open_wake_pipe() {
  if (wake.read_fd >= 0) return;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;  // waits then end by EINTR alone
  wake.read_fd = fds[0];
  wake.write_fd = fds[1];
}

// True when a wake came (or `readable`: the pipe holds bytes); the pipe is
// emptied and the flag cleared. Bytes are taken even without the flag, which
// a handler on another thread may have set and cleared around them, so that
// they can never make every later wait end at once.
bool take_wake(bool readable = false) {
  if (!wake.pending && !readable) return false;
  wake.pending = 0;
  char buffer[64];
  if (wake.read_fd >= 0) {
    while (read(wake.read_fd, buffer, sizeof buffer) > 0) {
    }
  }
  return true;
}

}  // namespace

int64_t host_epoch_ms() {
  if (state().test_clock) return *state().test_clock;
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int32_t host_utc_offset() { return state().offset_pinned ? state().utc_offset : startup_utc_offset; }

void host_set_utc_offset(int32_t seconds_east) {
  state().utc_offset = seconds_east;
  state().offset_pinned = true;
}

host_time host_now() {
  int64_t ms = host_epoch_ms();
  int64_t local_ms = ms + static_cast<int64_t>(host_utc_offset()) * 1000;
  int64_t secs = local_ms >= 0 ? local_ms / 1000 : (local_ms - 999) / 1000;
  int64_t rem = local_ms - secs * 1000;
  // The date and time of a local second, worked out once for that second:
  // the output path asks for the time at every line.
  static thread_local int64_t known_secs = INT64_MIN;
  static thread_local struct tm parts {};
  if (secs != known_secs) {
    const time_t t = static_cast<time_t>(secs);
    parts = tm{};
    gmtime_r(&t, &parts);
    known_secs = secs;
  }
  return host_time{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                   parts.tm_min,         parts.tm_sec,     static_cast<int>(rem / 10)};
}

void host_set_test_clock(std::optional<int64_t> epoch_ms) { state().test_clock = epoch_ms; }

void host_advance_test_clock(int64_t ms) {
  if (state().test_clock) *state().test_clock += ms;
}

void host_set_wait_source(host_wait_slot slot, int fd, int events) {
  state().sources[static_cast<int>(slot)] = wait_source{fd, events};
}

void host_set_wait_hook(host_wait_hook hook) { state().wait_hook = hook; }

void host_set_test_input_at(std::optional<int64_t> epoch_ms) { state().test_input_at = epoch_ms; }

void host_wake_wait() {
  const int saved_errno = errno;
  wake.pending = 1;
  if (wake.write_fd >= 0) (void)!write(wake.write_fd, "w", 1);
  errno = saved_errno;
}

void host_end_next_wait() { wake.pending = 1; }

void host_wait_until(int64_t deadline_ms) {
  clock_state& s = state();
  // The pipe is there before the wake flag is looked at: a signal after the
  // look finds the pipe, one before it has set the flag.
  open_wake_pipe();
  if (s.wait_hook != nullptr) deadline_ms = std::min(deadline_ms, s.wait_hook());
  if (take_wake()) return;
  if (s.test_clock) {
    // The scripted input arrives once: a wait that reaches its time ends
    // there, and later waits no longer stop for it.
    if (s.test_input_at && *s.test_input_at <= deadline_ms) {
      deadline_ms = *s.test_input_at;
      s.test_input_at.reset();
    }
    // Bytes already on the caller's line end the wait before the clock
    // moves, as they would end a real one.
    const wait_source& line = s.sources[static_cast<size_t>(host_wait_slot::line)];
    if (line.fd >= 0 && (line.events & host_wait_input) != 0) {
      struct pollfd p{line.fd, POLLIN, 0};
      if (poll(&p, 1, 0) > 0) return;
    }
    if (deadline_ms != host_no_deadline && deadline_ms > *s.test_clock) *s.test_clock = deadline_ms;
    return;
  }
  const int64_t left = deadline_ms == host_no_deadline ? INT_MAX : deadline_ms - host_epoch_ms();
  if (left <= 0) return;
  struct pollfd fds[3];
  nfds_t n = 0;
  for (const wait_source& src : s.sources) {
    if (src.fd < 0 || src.events == 0) continue;
    short events = 0;
    if (src.events & host_wait_input) events |= POLLIN;
    if (src.events & host_wait_output) events |= POLLOUT;
    fds[n++] = pollfd{src.fd, events, 0};
  }
  const nfds_t wake_slot = n;
  if (wake.read_fd >= 0) fds[n++] = pollfd{wake.read_fd, POLLIN, 0};
  // The clock reads whole milliseconds, rounded down, so this never ends
  // before the deadline. EINTR ends the wait early too.
  const int ready = poll(n > 0 ? fds : nullptr, n, static_cast<int>(std::min<int64_t>(left, INT_MAX)));
  (void)take_wake(ready > 0 && wake_slot < n && fds[wake_slot].revents != 0);
}

void host_wait(int ms) { host_wait_until(host_epoch_ms() + std::max(ms, 0)); }
