// The state of one game: the secret combination drawn once per run, the
// numbers of the current try, how many tries were taken, and the names of
// the lock file and the opening screen. Plain data; the game flow changes
// it and the vault screen reads it. Reset by assigning a fresh value.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>

inline constexpr int game_numbers = 3;  // a combination has three numbers

struct game_state {
  std::array<int16_t, game_numbers> combination{};
  std::array<int16_t, game_numbers> guesses{};
  int16_t guess_count = 0;      // tries taken, counted at the start of each
  std::string lock_file_name;   // at most 35 characters
  std::string screen_file_name; // at most 35 characters
  std::mt19937 random;          // seeded from the system's random source once per run
};

inline game_state game;
