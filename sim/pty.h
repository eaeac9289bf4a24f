#pragma once

// The pseudo-terminal qx736-sim serves the logger on: the master side is the
// logger's end of the cable, the slave path is what the console opens.

#include <optional>
#include <string>

namespace qxsim {

class Pty {
  public:
    // What failed and on which path; `error` is the errno it left.
    struct Failure {
        const char* what;
        std::string path;
        int error;
    };

    Pty() = default;
    ~Pty() { close(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Opens a new pty, non-blocking on the master side, and sets the slave
    // to raw 9600 baud before the console can open it.
    std::optional<Failure> open();

    // Closes both sides, as when an adapter is pulled out: the console sees
    // a hangup. The slave path stays known.
    void close();

    bool isOpen() const { return master_ >= 0; }
    int master() const { return master_; }
    const std::string& slavePath() const { return slavePath_; }

    // Bytes written to the master that the console has not read yet.
    int unreadByConsole() const;

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slavePath_;
};

}  // namespace qxsim
