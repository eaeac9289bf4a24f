#pragma once

// A Line that records every call in order and answers reads from a script.
// Installed under the seven routines for the life of the object.

#include "line.h"
#include "nubik.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

class FakeLine : public nubik::Line {
  public:
    qint16 openResult = 1;
    QString openError = QStringLiteral("/dev/ttyS0: Permission denied");
    std::deque<int> answers;                     // what read() returns, in order; -1 once exhausted
    std::function<void(int readsSoFar)> onRead;  // runs inside read(), before answering
    std::deque<int> unread;  // arrived before anyone asked: read first, unless discarded
    // Bytes that arrive unasked once read number n (counted from 1) has
    // answered: a stray byte, an answer given twice.
    std::map<int, std::vector<int>> arriveAfterRead;
    nubik::LineState lineState{true, {}};  // what state() says; a test closes it where it needs
    // What the UART flagged on the byte that read number n (counted from 1)
    // answered with; reported by the next takeReceiveErrors().
    std::map<int, nubik::ReceiveErrors> errorsWithRead;
    nubik::ReceiveErrors pendingErrors;  // flagged and not yet taken

    // A logger that takes its time, on the real clock. While answerDelaysMs
    // is not empty, each request (a 1 sent) makes the next of `answers`
    // arrive the next of these delays after it (taken in turn, over and
    // over), and read() and inputWaiting() wait for bytes as a line would.
    // lateAfterAnswer[n] are bytes nobody asked for that arrive afterMs
    // after answer n did.
    struct Late {
        int afterMs = 0;
        std::vector<int> bytes;
    };
    std::vector<int> answerDelaysMs;
    std::map<int, Late> lateAfterAnswer;
    int timeoutMs = 300;

    QStringList calls;  // "open COM1:9600,N,8,1", "send 0", "pause 20", "read", ...
    int reads = 0;

    qint16 open(const std::string& settings) override {
        calls << QStringLiteral("open ") + QString::fromStdString(settings);
        return openResult;
    }
    void close() override { calls << QStringLiteral("close"); }
    void setTimeout(int ms) override {
        calls << QStringLiteral("timeout %1").arg(ms);
        timeoutMs = ms;
    }
    void initTimer() override { calls << QStringLiteral("timeinit"); }
    void pause(double ms) override { calls << QStringLiteral("pause %1").arg(ms); }
    void send(quint8 byte) override {
        calls << QStringLiteral("send %1").arg(byte);
        if (timed() && byte == 1 && !answers.empty()) {
            const qint64 due =
                clock_.elapsed() + answerDelaysMs[answersSent_ % answerDelaysMs.size()];
            ++answersSent_;
            arrive(due, answers.front());
            answers.pop_front();
            if (const auto late = lateAfterAnswer.find(answersSent_);
                late != lateAfterAnswer.end()) {
                for (int b : late->second.bytes) {
                    arrive(due + late->second.afterMs, b);
                }
            }
        }
    }
    int read() override {
        calls << QStringLiteral("read");
        ++reads;
        addErrors(reads);
        if (timed()) {
            return readTimed();
        }
        if (onRead) {
            onRead(reads);
        }
        int a = -1;
        if (!unread.empty()) {
            a = unread.front();
            unread.pop_front();
        } else if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        if (const auto late = arriveAfterRead.find(reads); late != arriveAfterRead.end()) {
            unread.insert(unread.end(), late->second.begin(), late->second.end());
        }
        return a;
    }
    bool inputWaiting(int withinMs) override {
        calls << QStringLiteral("waiting %1").arg(withinMs);
        if (timed()) {
            return waitFor(withinMs);
        }
        return !unread.empty();
    }
    void discardInput() override {
        calls << QStringLiteral("discard");
        unread.clear();
        const qint64 now = clock_.elapsed();
        while (!inFlight_.empty() && inFlight_.front().first <= now) {
            inFlight_.pop_front();
        }
    }
    nubik::ReceiveErrors takeReceiveErrors() override {
        calls << QStringLiteral("errors");
        const nubik::ReceiveErrors taken = pendingErrors;
        pendingErrors = {};
        return taken;
    }
    QString errorString() const override { return openResult == 0 ? openError : QString(); }
    nubik::LineState state() const override { return lineState; }

    // Only the bytes sent, in order.
    std::vector<int> sent() const {
        std::vector<int> bytes;
        for (const QString& c : calls) {
            if (c.startsWith(QLatin1String("send "))) {
                bytes.push_back(c.mid(5).toInt());
            }
        }
        return bytes;
    }
    int count(const QString& call) const { return static_cast<int>(calls.count(call)); }

  private:
    bool timed() const { return !answerDelaysMs.empty(); }

    void addErrors(int read) {
        if (const auto e = errorsWithRead.find(read); e != errorsWithRead.end()) {
            pendingErrors.breaks += e->second.breaks;
            pendingErrors.framing += e->second.framing;
            pendingErrors.parity += e->second.parity;
            pendingErrors.overrun += e->second.overrun;
            pendingErrors.bufferOverrun += e->second.bufferOverrun;
        }
    }

    void arrive(qint64 due, int byte) {
        auto at = std::upper_bound(inFlight_.begin(), inFlight_.end(), due,
                                   [](qint64 d, const auto& entry) { return d < entry.first; });
        inFlight_.insert(at, {due, byte});
    }

    // Whether a byte has arrived within withinMs, waiting until it has.
    bool waitFor(int withinMs) {
        const qint64 now = clock_.elapsed();
        const qint64 until = inFlight_.empty() || inFlight_.front().first > now + withinMs
                                 ? now + withinMs
                                 : inFlight_.front().first;
        if (until > now) {
            std::this_thread::sleep_for(std::chrono::milliseconds(until - now));
        }
        return !inFlight_.empty() && inFlight_.front().first <= clock_.elapsed();
    }

    int readTimed() {
        if (!waitFor(timeoutMs)) {
            return -1;
        }
        const int byte = inFlight_.front().second;
        inFlight_.pop_front();
        return byte;
    }

    QElapsedTimer clock_ = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    std::deque<std::pair<qint64, int>> inFlight_;  // (due, byte), earliest first
    std::size_t answersSent_ = 0;
};

// Puts a fresh FakeLine under the routines and restores the real line after.
class ScopedFakeLine {
  public:
    ScopedFakeLine() {
        auto fake = std::make_unique<FakeLine>();
        line_ = fake.get();
        nubik::installLine(std::move(fake));
    }
    ~ScopedFakeLine() { nubik::installLine(nullptr); }
    ScopedFakeLine(const ScopedFakeLine&) = delete;
    ScopedFakeLine& operator=(const ScopedFakeLine&) = delete;

    FakeLine* operator->() const { return line_; }
    FakeLine& operator*() const { return *line_; }

  private:
    FakeLine* line_;
};
