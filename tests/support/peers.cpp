/*
 * Runs a shell command in a fresh folder, passing data through files named in, out and log. The
 * folder and its contents go when runPeer returns or throws.
 */
#include "support/peers.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

namespace kolac::test {
namespace {

namespace fs = std::filesystem;

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device random;
        // create_directory returns false for a folder that already exists, so a name in use leads
        // to another draw.
        do {
            path_ = fs::temp_directory_path() / ("kolac-" + std::to_string(random()));
        } while (!fs::create_directory(path_));
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() { fs::remove_all(path_); }

    std::string operator/(const char* name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

}  // namespace

PeerResult runPeer(const std::string& command, std::span<const uint8_t> input) {
    const TemporaryFolder folder;
    examples::writeFile(folder / "in", input);
    // The parentheses make the redirections cover a whole pipeline or list of commands. The log is
    // read before the status is checked, so the exception can quote it.
    const int status = std::system(("cd '" + folder / "." + "' && (" + command + ") </dev/null >log 2>&1").c_str());
    const examples::Bytes log = examples::readFile(folder / "log");
    const std::string messages(log.begin(), log.end());
    if (status != 0) throw std::runtime_error("`" + command + "` failed: " + messages);
    return {examples::readFile(folder / "out"), messages};
}

}  // namespace kolac::test
