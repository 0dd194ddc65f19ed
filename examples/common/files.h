#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace examples {

using Bytes = std::vector<uint8_t>;

/// Whether `bytes` hold `text` at `at`.
bool textAt(std::span<const uint8_t> bytes, size_t at, std::string_view text);

/// Both throw std::runtime_error with a line for the user.
Bytes readFile(const std::string& path);
void writeFile(const std::string& path, std::span<const uint8_t> bytes);

/// A stream read as it goes, from a file or from memory: a window of the bytes ahead, of bounded size.
class ByteReader {
public:
    /// Reads `bytes`, which must outlive the reader, without copying them.
    explicit ByteReader(std::span<const uint8_t> bytes) : window_(bytes), atEnd_(true) {}

    /// Throws std::runtime_error with a line for the user.
    explicit ByteReader(const std::string& path);

    /// The bytes from the current position on: at least `count` of them unless the stream ends first. They stay
    /// valid until the next call of peek or skip.
    std::span<const uint8_t> peek(size_t count);

    /// Moves the position on by `count` bytes, to the end at most.
    void skip(size_t count);

    /// The position, in bytes from the start of the stream.
    size_t offset() const { return offset_; }

    /// Whether peek() has reached the end of the stream, so that what it gives is all that is left.
    bool windowReachesEnd() const { return atEnd_; }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
    std::string path_;
    Bytes buffer_;
    std::span<const uint8_t> window_;  // the unread bytes at hand: in buffer_, or the caller's
    bool atEnd_ = false;
    size_t offset_ = 0;
};

/// A file written as it goes. Each call throws std::runtime_error with a line for the user.
class ByteWriter {
public:
    explicit ByteWriter(const std::string& path);

    void write(std::span<const uint8_t> bytes);

    /// Writes `bytes` over the start of the file; false, with nothing written, where the file cannot seek.
    bool overwriteStart(std::span<const uint8_t> bytes);

    /// Flushes the file and closes it.
    void close();

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, std::fclose};
    std::string path_;
};

}  // namespace examples
