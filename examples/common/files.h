#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace examples {

using Bytes = std::vector<uint8_t>;

/// Both throw std::runtime_error with a line for the user.
Bytes readFile(const std::string& path);
void writeFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace examples
