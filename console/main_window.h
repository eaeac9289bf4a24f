#pragma once

#include "commands.h"
#include "connection.h"
#include "controls.h"
#include "failure.h"
#include "messages.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QPushButton;

// Shows a message and returns once the operator has confirmed it.
using MessageSink = std::function<void(const messages::Message&)>;

// The default sink: a modal box with one OK button.
void showMessageBox(QWidget* parent, const messages::Message& message);
// That box, not yet shown.
std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const messages::Message& message);

// Shows advice that is no failure, and returns once the operator has read it.
using AdviceSink = std::function<void(const messages::Advice&)>;

// Asks whether to go ahead; true for yes.
using QuestionSink = std::function<bool(const messages::Message&)>;

// The default question before a transfer discards a recording: a modal
// box with "Übertragen" and "Abbrechen", where "Abbrechen" is the default
// and Escape cancels.
bool askToDiscard(QWidget* parent, const messages::Message& question);

// Asks whether to send a count as the box reads it; true for yes.
using CountQuestionSink = std::function<bool(const QString& question, const QString& detail)>;
// The default: the same box as askToDiscard's, "Abbrechen" the default.
bool askToSendCount(QWidget* parent, const QString& question, const QString& detail);

namespace logbook {
class Logbook;
}
namespace session {
class PortLender;
}

class QX736_Auslesen : public QWidget {
    Q_OBJECT

  public:
    explicit QX736_Auslesen(QWidget* parent = nullptr);
    ~QX736_Auslesen() override;

    // Opens the serial line as `line` asks; call once, before the window is
    // first shown. False when it is not to be shown: the window was asked to
    // close meanwhile (a stop signal while the start-up message was up), or
    // the trace file was refused (traceRefused() says why; nothing opened).
    bool load(const procedures::LineRequest& line = {});
    const std::optional<procedures::Failure>& traceRefused() const { return traceRefused_; }

    const Controls& controls() const { return controls_; }

    // Tests take the messages here instead of a modal box.
    void setMessageSink(MessageSink sink) { sink_ = std::move(sink); }
    // And answer the question before a transfer discards a recording.
    void setQuestionSink(QuestionSink sink) { question_ = std::move(sink); }
    // And take the advice after a read-out.
    void setAdviceSink(AdviceSink sink) { advice_ = std::move(sink); }
    // And the question before a count with a point or a comma is sent.
    void setCountQuestionSink(CountQuestionSink sink) { countQuestion_ = std::move(sink); }

    // The local socket on which a command line program asks for the port;
    // empty when the window does not lend it (no runtime folder).
    QString lendingSocket() const;
    // The line is lent and closed; the next command opens it again.
    bool lineLent() const { return lent_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void sendCommand(protocol::Command command, const QPushButton* button);
    void onMessung();
    void onAuslesen();
    void report(const std::optional<procedures::Failure>& failure, const QPushButton* button);
    void unload();
    void setCommandButtonsEnabled(bool enabled);
    void journalProblemOnce();
    void offerLine();
    bool lend();
    void takeBackLine();

    Controls controls_;
    MessageSink sink_;
    QuestionSink question_;
    CountQuestionSink countQuestion_;
    AdviceSink advice_;
    // The advice on the adapter's latency timer is given once a session:
    // setting the timer needs the Device Manager or root, and a reminder
    // after every read-out would only be in the way.
    bool latencyAdvised_ = false;
    procedures::LineRequest request_;
    std::unique_ptr<logbook::Logbook> book_;
    session::PortLender* lender_ = nullptr;
    bool lendingComplained_ = false;
    bool lent_ = false;
    bool transferRunning_ = false;
    bool traceFailureShown_ = false;  // once: every later line of it fails too
    bool readoutRunning_ = false;
    bool closeRequested_ = false;
    bool loaded_ = false;
    bool unloaded_ = false;
    std::optional<procedures::Failure> traceRefused_;
};
