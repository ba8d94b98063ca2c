// The telnet filter. Negotiation follows the rule that keeps two parties
// out of loops: an option already in the state asked for is never answered
// again, and an answer to our own request is taken without a reply.
#include "line/telnet.h"

namespace {

constexpr uint8_t cr = 13;
constexpr uint8_t lf = 10;
constexpr uint8_t nul = 0;

using option_state = telnet_option_state;

void send_command(std::string& reply, uint8_t verb, uint8_t option) {
  reply += static_cast<char>(telnet_iac);
  reply += static_cast<char>(verb);
  reply += static_cast<char>(option);
}

// What the door itself may be asked to do.
bool we_support(uint8_t option) { return option == telnet_option_echo || option == telnet_option_sga; }
// What the client may do: suppress its go-ahead. Its echo would double
// every key, and the door needs none of its other options.
bool they_may(uint8_t option) { return option == telnet_option_sga; }

// DO or DONT: the client asks the door to start or stop an option.
void asked_of_us(telnet_state& s, bool enable, uint8_t option, std::string& reply) {
  option_state& ours = s.ours[option];
  if (enable) {
    if (ours == option_state::yes) return;
    if (ours == option_state::want_yes) {  // the answer to our WILL
      ours = option_state::yes;
      return;
    }
    if (we_support(option)) {
      ours = option_state::yes;
      send_command(reply, telnet_will, option);
    } else {
      send_command(reply, telnet_wont, option);
    }
    return;
  }
  if (ours == option_state::no) return;
  const bool refusal_of_our_request = ours == option_state::want_yes;
  ours = option_state::no;
  if (!refusal_of_our_request) send_command(reply, telnet_wont, option);
}

// WILL or WONT: the client offers to start or stop an option of its own.
void offered_by_them(telnet_state& s, bool enable, uint8_t option, std::string& reply) {
  option_state& theirs = s.theirs[option];
  if (enable) {
    if (theirs == option_state::yes) return;
    if (theirs == option_state::want_yes) {
      theirs = option_state::yes;
      return;
    }
    if (they_may(option)) {
      theirs = option_state::yes;
      send_command(reply, telnet_do, option);
    } else {
      send_command(reply, telnet_dont, option);
    }
    return;
  }
  if (theirs == option_state::no) return;
  const bool refusal_of_our_request = theirs == option_state::want_yes;
  theirs = option_state::no;
  if (!refusal_of_our_request) send_command(reply, telnet_dont, option);
}

void take_data(telnet_state& s, uint8_t c, std::string& data) {
  if (s.after_cr) {
    s.after_cr = false;
    if (c == nul || c == lf) return;
  }
  data += static_cast<char>(c);
  if (c == cr) s.after_cr = true;
}

void take_command(telnet_state& s, uint8_t c, std::string& data) {
  switch (c) {
    case telnet_iac:  // a doubled 255 is the data byte 255
      s.at = telnet_state::phase::data;
      take_data(s, c, data);
      return;
    case telnet_will:
    case telnet_wont:
    case telnet_do:
    case telnet_dont:
      s.verb = c;
      s.at = telnet_state::phase::option;
      return;
    case telnet_sb:
      s.subnegotiation_length = 0;
      s.at = telnet_state::phase::subnegotiation;
      return;
    default:  // NOP, go-ahead, interrupt, AYT ...: nothing for the door
      s.at = telnet_state::phase::data;
      return;
  }
}

void take_option(telnet_state& s, uint8_t option, std::string& reply) {
  s.at = telnet_state::phase::data;
  switch (s.verb) {
    case telnet_do: asked_of_us(s, true, option, reply); break;
    case telnet_dont: asked_of_us(s, false, option, reply); break;
    case telnet_will: offered_by_them(s, true, option, reply); break;
    default: offered_by_them(s, false, option, reply); break;
  }
}

void take_subnegotiation(telnet_state& s, uint8_t c) {
  if (c == telnet_iac) {
    s.at = telnet_state::phase::subnegotiation_command;
    return;
  }
  if (++s.subnegotiation_length > telnet_subnegotiation_max) s.at = telnet_state::phase::data;
}

}  // namespace

std::string telnet_start(telnet_state& state) {
  std::string announcement;
  for (uint8_t option : {telnet_option_echo, telnet_option_sga}) {
    if (state.ours[option] != option_state::no) continue;
    state.ours[option] = option_state::want_yes;
    send_command(announcement, telnet_will, option);
  }
  return announcement;
}

void telnet_receive(telnet_state& state, std::string_view received, std::string& data, std::string& reply) {
  for (char ch : received) {
    const auto c = static_cast<uint8_t>(ch);
    switch (state.at) {
      case telnet_state::phase::data:
        if (c == telnet_iac) {
          state.at = telnet_state::phase::command;
        } else {
          take_data(state, c, data);
        }
        break;
      case telnet_state::phase::command: take_command(state, c, data); break;
      case telnet_state::phase::option: take_option(state, c, reply); break;
      case telnet_state::phase::subnegotiation: take_subnegotiation(state, c); break;
      case telnet_state::phase::subnegotiation_command:
        // IAC SE ends it; IAC IAC is a 255 inside it; anything else is
        // taken as part of it too.
        if (c == telnet_se) {
          state.at = telnet_state::phase::data;
        } else {
          state.at = telnet_state::phase::subnegotiation;
          take_subnegotiation(state, c == telnet_iac ? uint8_t{0} : c);
        }
        break;
    }
  }
}

std::string telnet_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (char ch : text) {
    out += ch;
    if (static_cast<uint8_t>(ch) == telnet_iac) out += ch;
  }
  return out;
}
