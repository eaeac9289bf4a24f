// Asks the window that holds a device to lend it, as qx736-cli does, and
// prints the answer: lend_asker DEVICE_KEY. For the test that another user
// cannot make the window let go.

#include "port_lending.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fputs("usage: lend_asker DEVICE_KEY\n", stderr);
        return 2;
    }
    const char* names[] = {"no-window", "no-folder", "lent", "window-busy", "stopped"};
    const auto answer = session::askToLend(app.arguments()[1], 2000);
    std::printf("%s\n", names[static_cast<int>(answer)]);
    return 0;
}
