// The audio of the "samples noise" drives of the library double (DreloScript.so), shared with the
// tests that compute the same audio on their own: word w of the disc (w = 2 * sample + channel,
// counted from the disc's sector 0).
#pragma once
#include <cstdint>

inline uint16_t ScriptNoiseWord(uint32_t w) {
  uint32_t x = w * 0x9E3779B1u;
  x ^= x >> 15;
  x *= 0x85EBCA77u;
  x ^= x >> 13;
  return uint16_t(x >> 8);
}
