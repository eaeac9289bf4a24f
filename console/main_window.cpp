#include "main_window.h"

#include "handlers.h"
#include "logbook.h"
#include "port_lending.h"
#include "window_layout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const messages::Message& message) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Warning, messages::boxTitle(),
                                             message.text, QMessageBox::Ok, parent);
    box->setInformativeText(message.detail);
    // Each line of the detail on a line of its own: the box would wrap a
    // long one at a slash, in the middle of a device's name, and the advice
    // could no longer be copied as it stands. As wide as the screen allows.
    if (auto* detail = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        int widest = 0;
        for (const QString& line : message.detail.split(QLatin1Char('\n'))) {
            widest = std::max(widest, detail->fontMetrics().horizontalAdvance(line) + 2);
        }
        const QScreen* screen =
            parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
        const int room = screen != nullptr ? screen->availableGeometry().width() * 4 / 5 : 900;
        detail->setMinimumWidth(std::min(widest, room));
    }
    return box;
}

#include <cstdio>

void showMessageBox(QWidget* parent, const messages::Message& message) {
    makeMessageBox(parent, message)->exec();
}

bool askToDiscard(QWidget* parent, const messages::Message& question) {
    QMessageBox box(QMessageBox::Question, messages::boxTitle(), question.text,
                    QMessageBox::NoButton, parent);
    box.setInformativeText(question.detail);
    QPushButton* go = box.addButton(QStringLiteral("Übertragen"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    // A recording lost is lost: the safe answer is the one Enter and
    // Escape give.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == go;
}

QX736_Auslesen::QX736_Auslesen(QWidget* parent)
    : QWidget(parent),
      sink_([this](const messages::Message& m) {
          // Before the window is shown the box stands alone, as the first thing the operator sees.
          showMessageBox(isVisible() ? this : nullptr, m);
      }),
      question_([this](const messages::Message& m) { return askToDiscard(this, m); }),
      book_(std::make_unique<logbook::Logbook>(
          [this] { return procedures::requestedDevice(request_); })) {
    setObjectName(QStringLiteral("QX736_Auslesen"));
    controls_ = layout::buildControls(this);

    // The single commands go out at once, with no preamble and nothing read back.
    connect(controls_.Reset, &QPushButton::clicked,
            [this] { sendCommand(protocol::ResetStop, controls_.Reset); });
    connect(controls_.Programmstart, &QPushButton::clicked,
            [this] { sendCommand(protocol::ProgramStart, controls_.Programmstart); });
    connect(controls_.Command1, &QPushButton::clicked,
            [this] { sendCommand(protocol::Start, controls_.Command1); });
    connect(controls_.Messung, &QPushButton::clicked, this, &QX736_Auslesen::onMessung);
    connect(controls_.Auslesen, &QPushButton::clicked, this, &QX736_Auslesen::onAuslesen);

    // The first control in the tab order has the focus when the window
    // opens, as the keyboard expects: "Reset/Stop", not the count box.
    controls_.Reset->setFocus(Qt::OtherFocusReason);
}

QX736_Auslesen::~QX736_Auslesen() {
    unload();
}

bool QX736_Auslesen::load(const procedures::LineRequest& line) {
    request_ = line;
    const procedures::Connection opened = procedures::connect(
        line, [this](const procedures::Failure& failure) { sink_(messages::describe(failure)); });
    if (opened.traceRefused) {
        traceRefused_ = opened.traceRefused;
        return false;
    }
    loaded_ = true;
    // A command line program of this user may borrow the line while the
    // window is idle. Without a runtime folder nobody can ask: the window
    // then keeps its line, as it always did.
    lender_ = new session::PortLender([this] { return lend(); }, this);
    offerLine();
    // The device may appear after the window, or come back under another
    // path: the line is offered under the key the command line finds then.
    auto* rekey = new QTimer(this);
    connect(rekey, &QTimer::timeout, this, [this] {
        if (lender_ && !lender_->deviceKey().isEmpty() && lender_->deviceKey() != book_->key()) {
            offerLine();
        }
    });
    rekey->start(1000);
    return !closeRequested_;
}

// Listens for the device under its key now; said once where it cannot.
void QX736_Auslesen::offerLine() {
    QString reason;
    const session::ListenProblem problem = lender_->listen(book_->key(), &reason);
    if (problem != session::ListenProblem::None && !lendingComplained_) {
        lendingComplained_ = true;
        std::fprintf(stderr, "qx736: %s\n", qPrintable(messages::notLending(problem, reason)));
    }
}

QString QX736_Auslesen::lendingSocket() const {
    return lender_ ? lender_->socketPath() : QString();
}

// Asked by a command line program. In the middle of a transfer or a
// read-out the line is not the window's to give.
bool QX736_Auslesen::lend() {
    if (transferRunning_ || readoutRunning_ || unloaded_) {
        return false;
    }
    if (!lent_) {
        procedures::closeLine();
        lent_ = true;
    }
    return true;
}

// Before the next command after a loan: opened again as after a loss, and
// a device that will not open is said by the command's own message.
void QX736_Auslesen::takeBackLine() {
    if (lent_) {
        lent_ = false;
        procedures::openAgain();
    }
}

// Once a session: the journal is never needed for the window to work.
void QX736_Auslesen::journalProblemOnce() {
    if (const journal::Problem problem = book_->takeProblem()) {
        std::fprintf(stderr, "qx736: %s\n", qPrintable(messages::journalProblem(problem)));
    }
}

void QX736_Auslesen::unload() {
    if (loaded_ && !unloaded_) {
        unloaded_ = true;
        // A line lent is closed already.
        if (!lent_) {
            procedures::closeLine();
        }
    }
}

void QX736_Auslesen::closeEvent(QCloseEvent* event) {
    // The line must not close under a running read-out: ask it to stop after
    // the current measurement; it closes the window again once it has.
    if (readoutRunning_) {
        closeRequested_ = true;
        event->ignore();
        return;
    }
    // Asked while load() waits for its box (a stop signal): load() finishes
    // and says not to show the window; the line closes with it.
    if (!loaded_) {
        closeRequested_ = true;
    }
    unload();
    event->accept();
}

void QX736_Auslesen::setCommandButtonsEnabled(bool enabled) {
    for (QPushButton* b : {controls_.Messung, controls_.Command1, controls_.Reset,
                           controls_.Programmstart, controls_.Auslesen}) {
        b->setEnabled(enabled);
    }
}

// A command whose bytes found the line not open (the device missing, or
// lost while sending) says so; the logger did not get it.
void QX736_Auslesen::report(const std::optional<procedures::Failure>& failure,
                            const QPushButton* button) {
    if (failure) {
        sink_(messages::describe(*failure, messages::Front::Window, button->text()));
    }
    // After the command's own outcome: the trace is what a technician asks
    // for, and the operator should know it has a gap before sending it.
    if (!traceFailureShown_) {
        if (const auto traceFailed = procedures::traceFailure()) {
            traceFailureShown_ = true;
            sink_(messages::describe(*traceFailed));
        }
    }
}

void QX736_Auslesen::sendCommand(protocol::Command command, const QPushButton* button) {
    takeBackLine();
    const auto failure = procedures::sendCommand(command);
    book_->sent(command, failure);
    journalProblemOnce();
    report(failure, button);
}

void QX736_Auslesen::onMessung() {
    transferRunning_ = true;
    // A new configuration clears the logger's recording: a recording the
    // journal knows was started and not read out since, or one it cannot
    // vouch is not there, is asked about first, and nothing is sent before
    // the answer.
    const auto lose = book_->transferWouldLose();
    journalProblemOnce();
    if (lose && !question_(messages::beforeTransfer(*lose))) {
        transferRunning_ = false;
        return;
    }
    takeBackLine();
    procedures::Transferred sent;
    const auto failure = transferConfiguration(controls_, &sent);
    transferRunning_ = false;
    book_->transferred(sent);
    journalProblemOnce();
    report(failure, controls_.Messung);
}

void QX736_Auslesen::onAuslesen() {
    // A byte from another button would land inside the logger's read-out
    // exchange (a 0 ends it), so no command can be sent while it runs.
    QWidget* const focusBefore = QApplication::focusWidget();
    setCommandButtonsEnabled(false);
    // Disabling the button would move the focus on, into the file name box
    // with its text selected, where the operator's next key would replace
    // the name the read-out does not use. The focus waits on the window
    // itself, which takes no key, and the box takes none either until the
    // read-out is over. Unless the operator puts the focus elsewhere
    // meanwhile, it goes back where it was.
    setFocus(Qt::OtherFocusReason);
    controls_.Text1->setReadOnly(true);
    readoutRunning_ = true;
    takeBackLine();
    const QString fileName = controls_.Text1->text();
    const procedures::ReadoutResult result =
        readOut(controls_, [this] { return !closeRequested_; });
    const auto& failure = result.failure;
    readoutRunning_ = false;
    controls_.Text1->setReadOnly(false);
    // The file is committed when the read-out reports no failure.
    book_->readOut(result, QFileInfo(fileName).absoluteFilePath(), true);
    journalProblemOnce();
    setCommandButtonsEnabled(true);
    if (focusBefore && QApplication::focusWidget() == this) {
        focusBefore->setFocus(Qt::OtherFocusReason);
    }

    if (closeRequested_) {
        close();
        return;
    }
    report(failure, controls_.Auslesen);
}
