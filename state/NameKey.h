// The key that owns a registered name: 128 random bits as 32 lowercase hex digits, made
// once on the first registration from the system's own random source (the OS, or the
// browser's crypto), never from the board's generator, and sent with the name check
// and every upload to a server that takes proofs. It is a secret kept on the device.
#pragma once

#include <string>
#include <string_view>

// A fresh key; empty (and one log line) when the system gives no random bytes.
std::string makeNameKey();
// True for 32 lowercase hex digits.
bool isNameKey(std::string_view text);
