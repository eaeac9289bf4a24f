// A second program on the serial line, for tests that need one: another
// process holding a device, or a user other than the test's own.
//
//   link_probe open   opens COM1 (NUBIK_COM1), prints the outcome, closes
//   link_probe hold   opens COM1, prints the outcome, holds the line until
//                     its standard input ends
//   link_probe flock  opens the device NUBIK_COM1 names as a program that
//                     knows no lock files, takes flock() on it, prints
//                     "held" and holds it until its standard input ends
//
// The outcome is one line: "open" or "kind=<n> pid=<n> group=<g> reason=<r>",
// followed by " left=<lock file> removable=<0|1>" for a lock file left by a
// process that has ended, and " terminal=<n>" for a terminal refused.

#include "nubik.h"

#include <QCoreApplication>
#include <QTextStream>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || (args[1] != "open" && args[1] != "hold" && args[1] != "flock")) {
        std::fprintf(stderr, "usage: link_probe open|hold|flock\n");
        return 2;
    }
    QTextStream out(stdout);
    if (args[1] == "flock") {
        const int fd = ::open(qgetenv("NUBIK_COM1").constData(), O_RDWR | O_NOCTTY);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            out << "refused: " << qt_error_string(errno) << "\n";
            return 1;
        }
        out << "held\n";
        out.flush();
        while (std::fgetc(stdin) != EOF) {
        }
        ::close(fd);
        return 0;
    }
    if (OPENCOM("COM1:9600,N,8,1") != 0) {
        out << "open\n";
    } else {
        const nubik::LineFailure f = nubik::lineState().failure;
        out << "kind=" << static_cast<int>(f.kind) << " pid=" << f.holderPid << " group=" << f.group
            << " reason=" << f.reason;
        if (!f.leftLockFile.isEmpty()) {
            out << " left=" << f.leftLockFile << " removable=" << int(f.mayRemoveLockFile);
        }
        if (f.terminal != nubik::Terminal::None) {
            out << " terminal=" << static_cast<int>(f.terminal);
        }
        out << "\n";
    }
    out.flush();
    if (args[1] == "hold") {
        while (std::fgetc(stdin) != EOF) {
        }
    }
    CLOSECOM();
    return 0;
}
