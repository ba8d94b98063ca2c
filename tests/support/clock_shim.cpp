// A preload library that sets the clock of the program it is loaded into,
// for the end-to-end tests on a system whose libfaketime does not catch the
// 64-bit time calls of a 32-bit program built with a 64-bit time_t (Debian
// 12's armhf one catches only the old 32-bit names). FAKETIME takes the one
// form the tests use: "@YYYY-MM-DD HH:MM:SS", a clock that starts there
// when the program does (the time read as UTC; the tests run with TZ=UTC),
// optionally followed by " xN": N times as fast, the waits of poll(2) N
// times as short, as libfaketime does. Without FAKETIME, or with another
// form, every call passes through unchanged.
//
// It defines the old names and the 64-bit ones alike, so it is built
// without the header's redirections: no <time.h>, its own structures.
// Built without sanitizers and without the C++ library, like the pty shim.
#include <dlfcn.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// The two layouts a clock call fills: the native one of `long` fields,
// and the 64-bit one of a 32-bit system (on a 64-bit system the same). On
// a little-endian 32-bit system the 64-bit nanoseconds cover glibc's 32-bit
// field and the padding after it.
struct native_time {
  long seconds;
  long fraction;
};
struct time64 {
  int64_t seconds;
  int64_t fraction;
};

constexpr int clock_realtime = 0;
constexpr int clock_monotonic = 1;
constexpr int clock_realtime_coarse = 5;
constexpr int clock_monotonic_coarse = 6;
constexpr int clock_boottime = 7;

struct shim_state {
  bool parsed = false;
  bool active = false;
  int64_t start_ns = 0;  // the fake clock's start, since the epoch
  int64_t rate = 1;
  // The real clocks when the fake one started (taken at the first call).
  bool started = false;
  int64_t real_start_ns = 0;
  int64_t mono_start_ns = 0;
};
shim_state state;

// Days from 1970-01-01 to the given date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void parse() {
  if (state.parsed) return;
  state.parsed = true;
  const char* form = getenv("FAKETIME");
  if (form == nullptr || form[0] != '@') return;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, n = 0;
  if (sscanf(form + 1, "%d-%d-%d %d:%d:%d%n", &y, &mo, &d, &h, &mi, &s, &n) != 6) return;
  long rate = 1;
  const char* rest = form + 1 + n;
  if (*rest == ' ' && rest[1] == 'x') {
    rate = strtol(rest + 2, nullptr, 10);
    if (rate < 1) return;
  }
  state.start_ns = ((days_from_civil(y, mo, d) * 24 + h) * 60 + mi) * 60 + s;
  state.start_ns *= 1000000000;
  state.rate = rate;
  state.active = true;
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The real clock, in nanoseconds, through the 64-bit call where there is
// one (a 32-bit system past 2038), else the native one.
int64_t real_ns(int clock) {
  using call64 = int (*)(int, time64*);
  using call = int (*)(int, native_time*);
  static call64 wide = real<call64>("__clock_gettime64");
  static call narrow = real<call>("clock_gettime");
  if (sizeof(long) == 4 && wide != nullptr) {
    time64 t{};
    if (wide(clock, &t) != 0) return 0;
    return t.seconds * 1000000000 + static_cast<int32_t>(t.fraction);
  }
  native_time t{};
  if (narrow == nullptr || narrow(clock, &t) != 0) return 0;
  return static_cast<int64_t>(t.seconds) * 1000000000 + t.fraction;
}

void start_once() {
  if (state.started) return;
  state.started = true;
  state.real_start_ns = real_ns(clock_realtime);
  state.mono_start_ns = real_ns(clock_monotonic);
}

bool faked(int clock) {
  parse();
  return state.active && (clock == clock_realtime || clock == clock_realtime_coarse || clock == clock_monotonic ||
                          clock == clock_monotonic_coarse || clock == clock_boottime);
}

// The fake time of `clock`: the wall clocks from FAKETIME's start, the
// steady ones from their own, both at the rate.
int64_t fake_ns(int clock) {
  start_once();
  const bool wall = clock == clock_realtime || clock == clock_realtime_coarse;
  const int64_t real_now = real_ns(wall ? clock_realtime : clock_monotonic);
  const int64_t since = real_now - (wall ? state.real_start_ns : state.mono_start_ns);
  return (wall ? state.start_ns : state.mono_start_ns) + since * state.rate;
}

int gettime64(int clock, time64* t) {
  const int64_t ns = faked(clock) ? fake_ns(clock) : real_ns(clock);
  t->seconds = ns / 1000000000;
  t->fraction = ns % 1000000000;
  return 0;
}

}  // namespace

extern "C" {

int clock_gettime(int clock, native_time* t) {
  if (!faked(clock)) {
    using call = int (*)(int, native_time*);
    static call narrow = real<call>("clock_gettime");
    return narrow != nullptr ? narrow(clock, t) : -1;
  }
  const int64_t ns = fake_ns(clock);
  t->seconds = static_cast<long>(ns / 1000000000);
  t->fraction = static_cast<long>(ns % 1000000000);
  return 0;
}

int __clock_gettime64(int clock, time64* t) {
  if (!faked(clock)) {
    using call64 = int (*)(int, time64*);
    static call64 wide = real<call64>("__clock_gettime64");
    return wide != nullptr ? wide(clock, t) : -1;
  }
  return gettime64(clock, t);
}

int gettimeofday(native_time* tv, void* zone) {
  if (!faked(clock_realtime)) {
    using call = int (*)(native_time*, void*);
    static call narrow = real<call>("gettimeofday");
    return narrow != nullptr ? narrow(tv, zone) : -1;
  }
  if (tv != nullptr) {
    const int64_t ns = fake_ns(clock_realtime);
    tv->seconds = static_cast<long>(ns / 1000000000);
    tv->fraction = static_cast<long>(ns % 1000000000 / 1000);
  }
  return 0;
}

int __gettimeofday64(time64* tv, void* zone) {
  (void)zone;
  time64 t{};
  gettime64(clock_realtime, &t);
  if (tv != nullptr) {
    tv->seconds = t.seconds;
    tv->fraction = t.fraction / 1000;
  }
  return 0;
}

long time(long* out) {
  time64 t{};
  gettime64(clock_realtime, &t);
  if (out != nullptr) *out = static_cast<long>(t.seconds);
  return static_cast<long>(t.seconds);
}

int64_t __time64(int64_t* out) {
  time64 t{};
  gettime64(clock_realtime, &t);
  if (out != nullptr) *out = t.seconds;
  return t.seconds;
}

// A wait of `timeout` milliseconds of the fake clock.
int poll(struct pollfd* fds, nfds_t count, int timeout) {
  using call = int (*)(struct pollfd*, nfds_t, int);
  static call real_poll = real<call>("poll");
  parse();
  if (state.active && state.rate > 1 && timeout > 0) {
    timeout = static_cast<int>((timeout + state.rate - 1) / state.rate);
  }
  return real_poll(fds, count, timeout);
}

}  // extern "C"
