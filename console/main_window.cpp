#include "main_window.h"

#include "handlers.h"
#include "window_layout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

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

void showMessageBox(QWidget* parent, const messages::Message& message) {
    makeMessageBox(parent, message)->exec();
}

QX736_Auslesen::QX736_Auslesen(QWidget* parent)
    : QWidget(parent), sink_([this](const messages::Message& m) {
          // Before the window is shown the box stands alone, as the first thing the operator sees.
          showMessageBox(isVisible() ? this : nullptr, m);
      }) {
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
    const procedures::Connection opened = procedures::connect(
        line, [this](const procedures::Failure& failure) { sink_(messages::describe(failure)); });
    if (opened.traceRefused) {
        traceRefused_ = opened.traceRefused;
        return false;
    }
    loaded_ = true;
    return !closeRequested_;
}

void QX736_Auslesen::unload() {
    if (loaded_ && !unloaded_) {
        unloaded_ = true;
        procedures::closeLine();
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
    report(procedures::sendCommand(command), button);
}

void QX736_Auslesen::onMessung() {
    report(transferConfiguration(controls_), controls_.Messung);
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
    const auto failure = readOut(controls_, [this] { return !closeRequested_; });
    readoutRunning_ = false;
    controls_.Text1->setReadOnly(false);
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
