/*
 * Replaces Qt's message handler for the lifetime of a PlatformStart. guard ends the process on a
 * fatal message, queues those of the window system and passes the rest on; the destructor restores
 * the old handler and replays the queue.
 */
#include "platform_start.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace session {

namespace {

struct Held {
    QtMsgType type;
    QByteArray category;
    QString message;
};

// Shared with guard, which is a plain function, so only one PlatformStart may live at a time.
QtMessageHandler previous = nullptr;
QByteArray failureLine;
QList<Held>& held() {
    static QList<Held> messages;
    return messages;
}

void guard(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fputs(failureLine.constData(), stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0) {
        held().append({type, QByteArray(context.category), message});
        return;
    }
    if (previous) {
        previous(type, context, message);
    }
}

}  // namespace

PlatformStart::PlatformStart(const QString& line) {
    failureLine = line.toUtf8();
    held().clear();
    previous = qInstallMessageHandler(guard);
}

PlatformStart::~PlatformStart() {
    // Restored before the replay, so that guard does not queue the messages again while the list
    // is being walked.
    qInstallMessageHandler(previous);
    for (const Held& h : held()) {
        const QMessageLogContext context(nullptr, 0, nullptr, h.category.constData());
        qt_message_output(h.type, context, h.message);
    }
    held().clear();
}

}  // namespace session
