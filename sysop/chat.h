// Talking across the door: the sysop's chat with the caller on a shared
// screen, the list of what every node of a multi-node board is doing, and
// the look into PCBoard's node status file for a user on another node who
// asks this node to chat. Owns the chat-request state; chat_active is
// sysop_status's, the node status file is PCBoard's (only read here).
#pragma once

#include <cstdint>
#include <string>

inline constexpr uint16_t node_record_size = 53;
inline constexpr uint16_t node_records_per_buffer = 20;
inline constexpr int node_status_text_width = 21;

struct chat_state {
  bool request_armed = true;       // cleared after the first notice of the run
  int32_t last_request_check = 0;  // seconds since midnight of the last look
};

inline chat_state chat;

// F10: the sysop and the caller type to each other until the sysop's Esc
// or the caller's drop. Nothing when a chat already runs.
void sysop_chat();
// Alt-M: every node of the status file with its status and its caller.
// Nothing at all when the file is missing or unreadable.
void show_node_status();
// At the start of a line of input: at most every polling interval, and
// only until the first notice, tells the caller of other nodes calling this
// one. Nothing on a single-node board.
void check_chat_request();

// The status text of a node's status letter, padded to 21 characters.
[[nodiscard]] std::string node_status_text(char letter);
