#pragma once

// The pseudo-terminal qx736-sim serves the logger on: the master side is the
// logger's end of the cable, the slave path is what the console opens.

#include <chrono>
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

// The logger's end of the cable: the pty it serves on, the --link path that
// names it for the console, and what pulling the cable out and plugging it
// back in (--replug-after) does to both. The logger and its recording are
// not here: pulling the cable leaves them as they are.
class Cable {
  public:
    using Clock = std::chrono::steady_clock;

    // linkPath empty: no link. replugAfter: how long the cable stays out
    // after a hangup; none: it stays out.
    Cable(std::string linkPath, std::optional<std::chrono::milliseconds> replugAfter);
    ~Cable();
    Cable(const Cable&) = delete;
    Cable& operator=(const Cable&) = delete;

    // Opens a pty and points the link at it.
    std::optional<Pty::Failure> plugIn();

    // The console sees a hangup, and the link goes, so that a console that
    // opens the link again finds no device until the cable is back.
    void pullOut();

    // When the cable goes back in, while it is out and is to go back.
    std::optional<Clock::time_point> replugDue() const { return replugAt_; }

    // Plugs it in again if that is due by `now`: a new pty (a new device
    // path, as a USB adapter may get), and the link pointed at it. True
    // when it did.
    bool replugIfDue(Clock::time_point now, std::optional<Pty::Failure>& failed);

    Pty& pty() { return pty_; }
    const Pty& pty() const { return pty_; }

  private:
    std::optional<Pty::Failure> makeLink();
    void removeLink();

    const std::string linkPath_;
    const std::optional<std::chrono::milliseconds> replugAfter_;
    std::optional<Clock::time_point> replugAt_;
    Pty pty_;
    std::string linkedTo_;  // the device the link was made to point at; empty: no link of ours
};

}  // namespace qxsim
