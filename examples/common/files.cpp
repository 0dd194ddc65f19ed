/*
 * Moves bytes between the program and files through C stdio, and turns failed calls into
 * exceptions that name the path and the system's reason. ByteReader serves a window that lies
 * either in the caller's memory or in its own buffer; peek refills it, and skip narrows it and
 * calls peek when it has to go further. ByteWriter appends, and can go back once to the start to
 * patch it and then carry on at the end.
 */
#include "common/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace examples {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// What a file read brings in at least; reading less at a time costs calls, more costs memory.
constexpr size_t ReadBytes = 64 * 1024;

// Call it right after the failed call, since errno holds the reason only until another call
// changes it. The reason is copied before the message is put together for the same sake.
std::runtime_error failure(const std::string& action, const std::string& path) {
    const std::string reason = std::strerror(errno);
    return std::runtime_error("cannot " + action + " " + path + ": " + reason);
}

}  // namespace

// The length test comes first, so that text running past the end gives false and nothing is read
// there.
bool textAt(std::span<const uint8_t> bytes, size_t at, std::string_view text) {
    return bytes.size() >= at + text.size() && std::equal(text.begin(), text.end(), bytes.begin() + at);
}

Bytes readFile(const std::string& path) {
    const File file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw failure("read", path);
    Bytes bytes;
    uint8_t chunk[16384];
    while (const size_t count = std::fread(chunk, 1, sizeof chunk, file.get())) {
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    // fread gives 0 at the end of the file and on an error alike; only ferror tells a complete
    // file from a broken one.
    if (std::ferror(file.get()) != 0) throw failure("read", path);
    return bytes;
}

void writeFile(const std::string& path, std::span<const uint8_t> bytes) {
    const File file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file) throw failure("write", path);
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // Small writes may sit in the stdio buffer, so a full disk can show up only at the flush; the
    // result of the fclose in the deleter is lost.
    if (!written || std::fflush(file.get()) != 0) throw failure("write", path);
}

ByteReader::ByteReader(const std::string& path) : file_(std::fopen(path.c_str(), "rb"), std::fclose), path_(path) {
    if (!file_) throw failure("read", path);
}

std::span<const uint8_t> ByteReader::peek(size_t count) {
    // A reader over memory starts with atEnd_ set and so returns here, before its null file_ is
    // used.
    if (window_.size() >= count || atEnd_) return window_;
    // The unread bytes move to the front of the buffer, and the file fills the rest.
    const size_t kept = window_.size();
    // This has to precede the resize, which may reallocate the buffer that the window points into.
    // The two ranges can overlap, hence memmove.
    if (kept > 0 && window_.data() != buffer_.data()) std::memmove(buffer_.data(), window_.data(), kept);
    // With 100 bytes kept and 16384 wanted, the buffer gets 65636 bytes, room for a read of 65536.
    buffer_.resize(std::max(count, kept + ReadBytes));
    size_t filled = kept;
    while (filled < count && !atEnd_) {
        filled += std::fread(buffer_.data() + filled, 1, buffer_.size() - filled, file_.get());
        if (std::ferror(file_.get()) != 0) throw failure("read", path_);
        atEnd_ = std::feof(file_.get()) != 0;
    }
    window_ = std::span<const uint8_t>(buffer_).first(filled);
    return window_;
}

void ByteReader::skip(size_t count) {
    // Past the window, the file is read and dropped: it may be a pipe.
    while (count > window_.size() && !atEnd_) {
        count -= window_.size();
        offset_ += window_.size();
        // Emptied first, so that peek keeps nothing and reads only new bytes. From a window of
        // 16384, skip(100000) leaves 83616 to go, then 18080 after a full window of 65536.
        window_ = {};
        peek(std::min(count, ReadBytes));
    }
    const size_t step = std::min(count, window_.size());
    window_ = window_.subspan(step);
    offset_ += step;
}

ByteWriter::ByteWriter(const std::string& path) : file_(std::fopen(path.c_str(), "wb"), std::fclose), path_(path) {
    if (!file_) throw failure("write", path);
}

void ByteWriter::write(std::span<const uint8_t> bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) {
        throw failure("write", path_);
    }
}

bool ByteWriter::overwriteStart(std::span<const uint8_t> bytes) {
    if (std::fflush(file_.get()) != 0) throw failure("write", path_);
    // A pipe fails here or at the seek, before anything is written. The saved end is restored
    // below, so that later writes append again.
    const long end = std::ftell(file_.get());
    if (end < 0 || std::fseek(file_.get(), 0, SEEK_SET) != 0) return false;
    write(bytes);
    if (std::fseek(file_.get(), end, SEEK_SET) != 0) throw failure("write", path_);
    return true;
}

void ByteWriter::close() {
    if (std::fflush(file_.get()) != 0) throw failure("write", path_);
    // release() gives up ownership, so the destructor does not close the file a second time. The
    // writer has no file afterwards and must not be used again.
    if (std::fclose(file_.release()) != 0) throw failure("write", path_);
}

}  // namespace examples
