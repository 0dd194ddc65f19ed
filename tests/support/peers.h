// Runs other codecs' programs as black boxes. The benchmarks use this too.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "common/files.h"

namespace kolac::test {

struct PeerResult {
    examples::Bytes output;
    std::string messages;  // what the program printed
};

/// Runs a shell command in a temporary folder, where the file "in" holds `input`, and returns the file "out":
/// runPeer("lame --quiet in out", wav). Throws std::runtime_error if the command fails.
PeerResult runPeer(const std::string& command, std::span<const uint8_t> input);

}  // namespace kolac::test
