#pragma once

// A Line that records every call in order and answers reads from a script.
// Installed under the seven routines for the life of the object.

#include "line.h"
#include "nubik.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>
#include <memory>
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

    QStringList calls;  // "open COM1:9600,N,8,1", "send 0", "pause 20", "read", ...
    int reads = 0;

    qint16 open(const std::string& settings) override {
        calls << QStringLiteral("open ") + QString::fromStdString(settings);
        return openResult;
    }
    void close() override { calls << QStringLiteral("close"); }
    void setTimeout(int ms) override { calls << QStringLiteral("timeout %1").arg(ms); }
    void initTimer() override { calls << QStringLiteral("timeinit"); }
    void pause(double ms) override { calls << QStringLiteral("pause %1").arg(ms); }
    void send(quint8 byte) override { calls << QStringLiteral("send %1").arg(byte); }
    int read() override {
        calls << QStringLiteral("read");
        ++reads;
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
        return !unread.empty();
    }
    void discardInput() override {
        calls << QStringLiteral("discard");
        unread.clear();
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
