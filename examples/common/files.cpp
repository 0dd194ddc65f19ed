#include "common/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace examples {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::runtime_error failure(const std::string& action, const std::string& path) {
    const std::string reason = std::strerror(errno);
    return std::runtime_error("cannot " + action + " " + path + ": " + reason);
}

}  // namespace

Bytes readFile(const std::string& path) {
    const File file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw failure("read", path);
    Bytes bytes;
    uint8_t chunk[16384];
    while (const size_t count = std::fread(chunk, 1, sizeof chunk, file.get())) {
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    if (std::ferror(file.get()) != 0) throw failure("read", path);
    return bytes;
}

void writeFile(const std::string& path, std::span<const uint8_t> bytes) {
    const File file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) throw failure("write", path);
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    if (!written || std::fflush(file.get()) != 0) throw failure("write", path);
}

}  // namespace examples
