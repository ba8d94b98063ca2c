// Telnet on the caller's line, as a door in character mode speaks it: takes
// the commands out of what the caller's client sends (option negotiation,
// subnegotiation, a doubled 255, CR NUL and CR LF as one CR), answers the
// options (the door echoes and suppresses go-ahead, and refuses every other
// option), and doubles 255 in what the door sends. Pure byte work: it owns
// the negotiation state of one connection; the line does the I/O.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr uint8_t telnet_iac = 255;
inline constexpr uint8_t telnet_dont = 254;
inline constexpr uint8_t telnet_do = 253;
inline constexpr uint8_t telnet_wont = 252;
inline constexpr uint8_t telnet_will = 251;
inline constexpr uint8_t telnet_sb = 250;
inline constexpr uint8_t telnet_se = 240;
inline constexpr uint8_t telnet_option_echo = 1;
inline constexpr uint8_t telnet_option_sga = 3;  // suppress go-ahead

// A subnegotiation longer than this is given up, so that one the client
// never ends cannot swallow the caller's typing for ever.
inline constexpr uint16_t telnet_subnegotiation_max = 512;

// Each side of an option: off, on, or asked for by us and not yet answered.
enum class telnet_option_state : uint8_t { no, yes, want_yes };

struct telnet_state {
  enum class phase : uint8_t { data, command, option, subnegotiation, subnegotiation_command };
  phase at = phase::data;
  uint8_t verb = 0;              // WILL, WONT, DO or DONT awaiting its option
  uint16_t subnegotiation_length = 0;
  bool after_cr = false;         // a NUL or LF right after CR is dropped
  std::array<telnet_option_state, 256> ours{};    // what the door does
  std::array<telnet_option_state, 256> theirs{};  // what the client does
};

// The announcement that puts a client that connected straight to the door
// into character mode: the door will echo and will suppress go-ahead.
std::string telnet_start(telnet_state& state);

// Takes the received bytes: the caller's data is appended to `data`, the
// answers the door owes the client to `reply`. A command split across any
// number of calls is taken whole.
void telnet_receive(telnet_state& state, std::string_view received, std::string& data, std::string& reply);

// The bytes to send for `text`: every 255 doubled.
std::string telnet_encode(std::string_view text);
