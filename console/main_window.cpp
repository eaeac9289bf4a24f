#include "main_window.h"

#include "console_text.h"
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
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace {

// A word wider than the box can be (a long file name with no blank or
// slash in it) would stand cut at the box's edge: it may break anywhere
// instead, at zero-width spaces between its characters. Words that fit are
// left as they are, so that what the operator copies is what was written.
QString breakableWhereTooWide(const QString& text, const QFontMetrics& metrics, int room) {
    static const QRegularExpression word(QStringLiteral("[^ \n]+"));
    QString out;
    qsizetype at = 0;
    for (const QRegularExpressionMatch& m : word.globalMatch(text)) {
        out += text.mid(at, m.capturedStart() - at);
        const QString w = m.captured();
        if (metrics.horizontalAdvance(w) < room) {
            out += w;
        } else {
            for (qsizetype i = 0; i < w.size(); ++i) {
                if (i > 0 && !w[i].isLowSurrogate()) {
                    out += QChar(0x200B);
                }
                out += w[i];
            }
        }
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

// A box with a headline and a detail below it.
std::unique_ptr<QMessageBox> makeBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                     const QString& detail) {
    auto box =
        std::make_unique<QMessageBox>(icon, messages::boxTitle(), text, QMessageBox::Ok, parent);
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const int room = screen != nullptr ? screen->availableGeometry().width() * 4 / 5 : 900;
    box->setText(breakableWhereTooWide(text, box->fontMetrics(), room));
    box->setInformativeText(breakableWhereTooWide(detail, box->fontMetrics(), room));
    // Each line of the detail on a line of its own: the box would wrap a
    // long one at a slash, in the middle of a device's name, and the advice
    // could no longer be copied as it stands. As wide as the screen allows;
    // what is wider than that wraps, and nothing is cut.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setWordWrap(true);
        int widest = 0;
        for (const QString& line : detail.split(QLatin1Char('\n'))) {
            widest = std::max(widest, label->fontMetrics().horizontalAdvance(line) + 2);
        }
        label->setMinimumWidth(std::min(widest, room));
    }
    if (auto* headline = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        headline->setWordWrap(true);
    }
    return box;
}

}  // namespace

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* parent, const messages::Message& message) {
    return makeBox(parent, QMessageBox::Warning, message.text, message.detail);
}

#include <cstdio>

void showMessageBox(QWidget* parent, const messages::Message& message) {
    makeMessageBox(parent, message)->exec();
}

namespace {

// "Übertragen" or "Abbrechen", the latter the default.
bool askBeforeTransfer(QWidget* parent, const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::Question, messages::boxTitle(), text, QMessageBox::NoButton,
                    parent);
    box.setInformativeText(detail);
    QPushButton* go = box.addButton(QStringLiteral("Übertragen"), QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
    // A recording lost is lost: the safe answer is the one Enter and
    // Escape give.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == go;
}

}  // namespace

bool askToDiscard(QWidget* parent, const messages::Message& question) {
    return askBeforeTransfer(parent, question.text, question.detail);
}

bool askToSendCount(QWidget* parent, const QString& question, const QString& detail) {
    return askBeforeTransfer(parent, question, detail);
}

QX736_Auslesen::QX736_Auslesen(QWidget* parent)
    : QWidget(parent),
      sink_([this](const messages::Message& m) {
          // Before the window is shown the box stands alone, as the first thing the operator sees.
          showMessageBox(isVisible() ? this : nullptr, m);
      }),
      question_([this](const messages::Message& m) { return askToDiscard(this, m); }),
      countQuestion_([this](const QString& question, const QString& detail) {
          return askToSendCount(this, question, detail);
      }),
      advice_([this](const messages::Advice& a) {
          makeBox(this, QMessageBox::Information, a.text, a.detail)->exec();
      }),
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
        session::printText(
            stderr, QStringLiteral("qx736: %1\n").arg(messages::notLending(problem, reason)));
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
        session::printText(stderr,
                           QStringLiteral("qx736: %1\n").arg(messages::journalProblem(problem)));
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
    // A count with a point or a comma is asked about before anything goes
    // out: "1.500" would be a recording of two measurements.
    if (const auto asked = countQuestion(controls_);
        asked && !countQuestion_(asked->question, asked->detail)) {
        transferRunning_ = false;
        return;
    }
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
    if (!failure && !result.stopped && result.answersHeldBack() && !latencyAdvised_) {
        latencyAdvised_ = true;
        advice_(messages::latencyAdvice(result.meanAnswerMs, procedures::loggerDevice()));
    }
}
