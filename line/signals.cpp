// Signals on Linux: the fault report's stack, alarm and place, the hang-up
// and termination notices, and the signals that must never stop the door.
#include "line/signals.h"

#include <link.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "console/console.h"
#include "platform/host.h"
#include "line/line.h"

namespace {

constexpr int fault_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t fault_stack_size = size_t{1} << 20;  // the report formats texts
constexpr size_t max_objects = 64;
constexpr int max_frames = 64;
constexpr int fault_exit_code = 99;

// A loaded program or library: where it was put and the span of its
// segments, and for the program itself the span of its code.
struct loaded_object {
  uintptr_t base = 0;
  uintptr_t low = 0;
  uintptr_t high = 0;
};

struct signals_state {
  volatile sig_atomic_t caller_gone = 0;
  volatile sig_atomic_t hangup_is_caller = 0;
  volatile sig_atomic_t fault_in_progress = 0;
  host_fault_handler fault_handler = nullptr;
  unsigned alarm_seconds = host_fault_alarm_seconds;
  std::array<loaded_object, max_objects> objects{};
  size_t object_count = 0;  // objects[0] is the program
  uintptr_t code_low = 0;   // the program's executable segments
  uintptr_t code_high = 0;
};

signals_state signals;
alignas(16) unsigned char fault_stack[fault_stack_size];

// ---- The map of loaded code (taken in normal context, read by faults) -----

int note_object(dl_phdr_info* info, size_t, void*) {
  if (signals.object_count >= max_objects) return 1;
  const bool program = signals.object_count == 0;
  loaded_object object{info->dlpi_addr, UINTPTR_MAX, 0};
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    const uintptr_t low = info->dlpi_addr + ph.p_vaddr;
    const uintptr_t high = low + ph.p_memsz;
    if (low < object.low) object.low = low;
    if (high > object.high) object.high = high;
    if (program && (ph.p_flags & PF_X)) {
      if (signals.code_low == 0 || low < signals.code_low) signals.code_low = low;
      if (high > signals.code_high) signals.code_high = high;
    }
  }
  if (object.low < object.high) signals.objects[signals.object_count++] = object;
  return 0;
}

void map_loaded_code() {
  signals.object_count = 0;
  signals.code_low = 0;
  signals.code_high = 0;
  dl_iterate_phdr(note_object, nullptr);
}

// ---- The stack's return addresses ---------------------------------------------
// Through the compiler's own unwinder, linked into the program: nothing is
// loaded for it at start-up nor on its first use (glibc's backtrace loads a
// library then, which a fault handler must not do).

struct frame_walk {
  void** frames;
  int wanted;
  int count;  // -1 until the walker's own frame is passed
};

_Unwind_Reason_Code note_frame(_Unwind_Context* context, void* argument) {
  auto* walk = static_cast<frame_walk*>(argument);
  if (walk->count >= 0) walk->frames[walk->count] = reinterpret_cast<void*>(_Unwind_GetIP(context));
  return ++walk->count >= walk->wanted ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// As backtrace(3): frames[0] is the caller's own place.
[[gnu::noinline]] int stack_frames(void** frames, int wanted) {
  if (wanted <= 0) return 0;
  frame_walk walk{frames, wanted, -1};
  _Unwind_Backtrace(note_frame, &walk);
  return walk.count < 0 ? 0 : walk.count;
}

bool in_program_code(uintptr_t address) {
  return address >= signals.code_low && address < signals.code_high;
}

// ---- The fault path (async-signal context) --------------------------------

uintptr_t interrupted_pc(const void* context) {
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(uc->uc_mcontext.pc);
#elif defined(__arm__)
  return static_cast<uintptr_t>(uc->uc_mcontext.arm_pc);
#else
  (void)uc;
  return 0;
#endif
}

// Where the program stopped: the faulting instruction when it is ours;
// otherwise (a library, or a signal sent while in a system call) the
// innermost frame of our own code below it on the stack.
uint32_t fault_place(uintptr_t pc) {
  if (in_program_code(pc)) return host_code_place(pc);
  void* frames[max_frames];
  const int n = stack_frames(frames, max_frames);
  bool below_fault = false;
  for (int i = 0; i < n; ++i) {
    const auto address = reinterpret_cast<uintptr_t>(frames[i]);
    if (address == pc) below_fault = true;
    if (below_fault && in_program_code(address)) return host_code_place(address);
  }
  return host_code_place(pc);
}

int error_code_of(int sig, int si_code) {
  switch (sig) {
    case SIGFPE:
      if (si_code == FPE_INTDIV) return host_error_division_by_zero;
      if (si_code == FPE_INTOVF) return host_error_overflow;
      return host_error_float;
    case SIGABRT:
      return host_error_invalid_pointer;
    default:
      return host_error_protection;
  }
}

[[noreturn]] void end_at_once() {
  host_console_restore_terminal_mode();
  host_line_restore_mode();
  _exit(fault_exit_code);
}

void on_alarm(int) { end_at_once(); }

void hex_digits(char* out, uint32_t value) {
  constexpr char digits[] = "0123456789ABCDEF";
  for (int i = 7; i >= 0; --i, value >>= 4) out[i + (i >= 4 ? 1 : 0)] = digits[value & 0xF];
  out[4] = ':';
}

// "Runtime error NNN PC=XXXX:XXXX" on standard error, with write(2) only.
[[noreturn]] void default_report(int code, uint32_t place) {
  char text[48] = "Runtime error ";
  size_t at = std::strlen(text);
  char number[8];
  int n = 0;
  do number[n++] = static_cast<char>('0' + code % 10); while ((code /= 10) > 0 && n < 8);
  while (n > 0) text[at++] = number[--n];
  std::memcpy(text + at, " PC=", 4);
  at += 4;
  hex_digits(text + at, place);
  at += 9;
  text[at++] = '\r';
  text[at++] = '\n';
  host_console_restore_terminal_mode();
  host_line_restore_mode();
  (void)!write(STDERR_FILENO, text, at);
  _exit(fault_exit_code);
}

void bound_by_alarm() {
  struct sigaction sa {};
  sa.sa_handler = on_alarm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGALRM);
  for (int sig : fault_signals) sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  alarm(signals.alarm_seconds);
}

void on_fault(int sig, siginfo_t* info, void* context) {
  if (signals.fault_in_progress) end_at_once();
  signals.fault_in_progress = 1;
  bound_by_alarm();
  const int code = error_code_of(sig, info != nullptr ? info->si_code : 0);
  const uint32_t place = fault_place(interrupted_pc(context));
  if (signals.fault_handler != nullptr) signals.fault_handler(code, place);
  default_report(code, place);
}

// A SIGHUP ends the call, except when it came from the sysop's terminal
// hanging up while the caller is on a line of his own: then only the
// sysop's screen goes. A host that ends the door sends SIGHUP with the
// door's terminal still there, or to a door that has none.
void on_hangup(int sig) {
  if (sig == SIGHUP) {
    const bool sysops_terminal_gone = host_console_terminal_hung_up();
    if (sysops_terminal_gone) host_console_terminal_lost();
    if (signals.hangup_is_caller || !sysops_terminal_gone) signals.caller_gone = 1;
  } else {
    signals.caller_gone = 1;
  }
  host_wake_wait();  // a wait about to begin ends too, not only one under way
}

// Caught rather than ignored, so that a program the door starts (the DOS
// shell) gets the default back.
void on_nothing(int) {}

void install(int sig, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

void install_fault_handlers() {
  stack_t stack{};
  stack.ss_sp = fault_stack;
  stack.ss_size = sizeof fault_stack;
  sigaltstack(&stack, nullptr);
  for (int sig : fault_signals) {
    struct sigaction sa {};
    sa.sa_sigaction = on_fault;
    sigemptyset(&sa.sa_mask);
    // NODEFER: a fault inside the report reaches on_fault again and ends
    // the program, rather than being blocked and killing it by default.
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigaction(sig, &sa, nullptr);
  }
}

}  // namespace

void host_signals_init() {
  // A hang-up that came before (the program may set up twice, early and
  // again at its start) stays noted.
  signals.fault_in_progress = 0;
  map_loaded_code();
  install_fault_handlers();
  // SA_RESTART keeps file I/O going; a wait still ends early (its self-pipe,
  // and poll's EINTR), which is what lets the door notice a gone caller at
  // once.
  install(SIGHUP, on_hangup, SA_RESTART);
  install(SIGTERM, on_hangup, SA_RESTART);
  install(SIGINT, on_nothing, SA_RESTART);
  install(SIGPIPE, on_nothing, SA_RESTART);
  // A file-size limit: the write that passes it fails (EFBIG) and takes the
  // file layer's report, instead of the signal ending the door mid-file.
  install(SIGXFSZ, on_nothing, SA_RESTART);
}

void host_set_fault_handler(host_fault_handler handler) { signals.fault_handler = handler; }

void host_set_hangup_is_caller(bool caller) { signals.hangup_is_caller = caller ? 1 : 0; }

void host_set_fault_alarm(unsigned seconds) {
  signals.alarm_seconds = seconds == 0 ? host_fault_alarm_seconds : seconds;
}

bool host_caller_gone() { return signals.caller_gone != 0; }

uint32_t host_code_place(uintptr_t address) {
  for (size_t i = 0; i < signals.object_count; ++i) {
    const loaded_object& object = signals.objects[i];
    if (address >= object.low && address < object.high) {
      return static_cast<uint32_t>(address - object.base);
    }
  }
  return static_cast<uint32_t>(address);
}

uint32_t host_call_place(int level) {
  if (level < 0 || level + 2 > max_frames) return 0;
  void* frames[max_frames];
  const int n = stack_frames(frames, level + 2);
  if (n < level + 2) return 0;
  return host_code_place(reinterpret_cast<uintptr_t>(frames[level + 1]));
}

void host_signals_reset() {
  alarm(0);
  for (int sig : fault_signals) install(sig, SIG_DFL, 0);
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGPIPE, SIGXFSZ, SIGALRM}) install(sig, SIG_DFL, 0);
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  sigaltstack(&off, nullptr);
  signals.caller_gone = 0;
  signals.hangup_is_caller = 0;
  signals.fault_in_progress = 0;
  signals.fault_handler = nullptr;
  signals.alarm_seconds = host_fault_alarm_seconds;
}
