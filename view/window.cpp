/*
 * Loads the data file a window follows, describes it through the journal and its logger's channel
 * set-up, and shows it in a plot. The free functions read and describe; ViewerWindow holds the
 * picture, the actions and the timer that asks the journal again. Every change of the file ends in
 * ViewerWindow::reload, which draws, switches the actions and announces the outcome through
 * fileShown. The report, the table and the channel set-up do not use what was drawn: they read the
 * file again through readNow when they run. Failures of the actions reach the user in message
 * boxes that do not hold up the following.
 */
#include "window.h"

#include "channels_dialog.h"
#include "export.h"
#include "journal.h"
#include "logger_status.h"
#include "plot.h"
#include "report.h"
#include "texts.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>

namespace {

// How long after a file arrived its read-out may still be noting it: the
// note follows the rename at once, but a busy machine may take a moment.
constexpr int DescribeRetryMs = 200;
// The counter is raised before it is compared, so the tenth shot of the timer is the last: at 200
// ms each, the journal is asked again for about two seconds after a file arrived.
constexpr int DescribeTries = 10;
constexpr qint64 RecentSecs = 10;

}  // namespace

// Reads and checks the file in one go. A file that does not exist, which includes a link whose
// target is gone, returns with the kind Loaded starts with and no message. Every other failure is
// Bad with a message fit for display.
Loaded loadDataFile(const QString& fileName) {
    Loaded loaded;
    // Through a link to what it names: a FIFO, a device or a folder is never
    // opened, since opening a FIFO waits for a writer and a device may act.
    const QFileInfo info(fileName);
    if (!info.exists()) {
        return loaded;
    }
    // Bad is set before the checks, so each early return below carries it; only a file that was
    // read and parsed completely becomes Good.
    loaded.kind = Loaded::Bad;
    if (!info.isFile()) {
        loaded.message = texts::notRegular(fileName);
        return loaded;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        loaded.message = texts::unreadable(fileName, file.errorString());
        return loaded;
    }
    const datafile::Result result = datafile::read(file);
    // Asked before the parser's result: after a read error the parser has seen only part of the
    // file, and its complaint about a line, or its success, would mislead.
    if (file.error() != QFileDevice::NoError) {
        loaded.message = texts::unreadable(fileName, file.errorString());
        return loaded;
    }
    if (!result.ok()) {
        loaded.message = texts::badLine(fileName, result.badLine, result.problem);
        return loaded;
    }
    loaded.kind = Loaded::Good;
    loaded.recording = result.recording;
    // Needs loaded.recording in place, as the description is checked against its columns and
    // measurements.
    describe(&loaded, fileName);
    return loaded;
}

// Fills in identity, set-up and description, and expects the recording to be set already. Without
// a known recording the default set-up stays, and with it an empty description.
void describe(Loaded* loaded, const QString& fileName) {
    loaded->identity = results::identify(fileName, journal::Journal());
    loaded->setup = channels::defaultSetup();
    loaded->setupError.clear();
    if (loaded->identity.recording) {
        loaded->setup =
            channels::Store().setupFor(loaded->identity.recording->device, &loaded->setupError);
    }
    loaded->description = describedBy(loaded->identity, loaded->setup, loaded->recording);
}

// Joins what the journal knows with the columns of the file. The result is empty, meaning not
// described, unless the measurement count and the number of ticked channels both agree with the
// file, so that no column gets another channel's name or unit.
Description describedBy(const results::Identity& identity, const channels::Setup& setup,
                        const datafile::Recording& recording) {
    if (!identity.recording || identity.recording->measurements != recording.measurements) {
        return {};
    }
    const results::Recording& r = *identity.recording;
    Description d;
    // Ticked channels are taken in ascending order, one per column. With K1 and K3 ticked,
    // channels becomes 1, 3 and setup takes entries 0 and 2; a file of two columns then matches,
    // one of three does not.
    for (int c = 0; c < channels::ChannelCount; ++c) {
        if (r.channels[c]) {
            d.channels << c + 1;
            d.setup << setup.channels[c];
        }
    }
    if (d.channels.size() != recording.columns.size()) {
        return {};
    }
    // An interval the journal does not have is passed on as 0.
    d.intervalMs = r.interval.value_or(0);
    d.start = r.started;
    d.device = r.device;
    return d;
}

namespace {

// An empty string means cancelled, which saveAs takes as the end of the matter.
QString askWithDialog(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, texts::saveTitle(), suggested, texts::saveFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

// Returns the chosen name, or an empty one when cancelled; `chosen` is written only on acceptance.
QString askFileWithDialog(QWidget* parent, const QString& title, const QString& suggested,
                          const QStringList& filters, QString* chosen) {
    QFileDialog dialog(parent, title, suggested, filters.join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The ending follows the suggested name, so one dialog serves both the report and the table.
    dialog.setDefaultSuffix(QFileInfo(suggested).suffix());
    if (dialog.exec() != QDialog::Accepted) {
        return QString();
    }
    *chosen = dialog.selectedNameFilter();
    return dialog.selectedFiles().value(0);
}

// A cancelled dialog gives no value, which keeps it apart from a set-up accepted without changes.
std::optional<channels::Setup> editWithDialog(QWidget* parent, const QString& device,
                                              const channels::Setup& setup) {
    ChannelsDialog dialog(device, setup, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.setup();
}

}  // namespace

ViewerWindow::ViewerWindow(const QString& fileName, QWidget* parent)
    : QMainWindow(parent),
      askFile_(askFileWithDialog),
      editSetup_(editWithDialog),
      askSaveName_(askWithDialog),
      fileName_(fileName),
      plot_(new Plot(this)),
      follower_(fileName) {
    setWindowTitle(texts::windowTitle(fileName));
    setCentralWidget(plot_);
    resize(960, 560);

    auto* save = new QAction(texts::saveAction(), this);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &ViewerWindow::saveAs);
    addAction(save);
    // With this policy the plot's context menu consists of the plot's own actions. That is why
    // each action is added twice: to the window for its shortcut, to the plot for its menu.
    plot_->setContextMenuPolicy(Qt::ActionsContextMenu);
    plot_->addAction(save);

    // Seconds where the journal knows the file's interval.
    seconds_ = new QAction(texts::secondsAction(), this);
    seconds_->setCheckable(true);
    // Seconds are what a known recording is read in; Ctrl+T goes back to
    // the measurement numbers.
    seconds_->setChecked(true);
    seconds_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    seconds_->setEnabled(false);
    // Connected after the action was checked, so that first check sends the plot nothing; the
    // plot's own starting state has to agree with it.
    connect(seconds_, &QAction::toggled, plot_, &Plot::setTimeInSeconds);
    addAction(seconds_);
    plot_->addAction(seconds_);

    report_ = new QAction(texts::reportAction(), this);
    report_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(report_, &QAction::triggered, this, &ViewerWindow::writeReport);
    export_ = new QAction(texts::exportAction(), this);
    export_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(export_, &QAction::triggered, this, &ViewerWindow::exportTable);
    channels_ = new QAction(texts::channelsAction(), this);
    connect(channels_, &QAction::triggered, this, &ViewerWindow::editChannels);
    // These need a readable file, so they stay disabled until reload has shown one.
    for (QAction* a : {report_, export_, channels_}) {
        a->setEnabled(false);
        addAction(a);
        plot_->addAction(a);
    }

    describeAgain_ = new QTimer(this);
    // Fires once per start; describeAgain starts it anew while the journal has no answer.
    describeAgain_->setSingleShot(true);
    describeAgain_->setInterval(DescribeRetryMs);
    connect(describeAgain_, &QTimer::timeout, this, &ViewerWindow::describeAgain);
    connect(&follower_, &FileFollower::changed, this, &ViewerWindow::reload);
    // What the logger is doing, from the journal, below the plot.
    LoggerStatus::attachTo(this);
    // Comes after the plot, the actions and the timer, all of which reload uses. The first
    // fileShown is emitted in here, before the creator of the window can connect to it.
    reload();
    plot_->setFocus();
}

// Asks the journal again about the recording already drawn, without reading the samples anew, and
// redraws only once a description is found.
void ViewerWindow::describeAgain() {
    Loaded again;
    again.recording = shown_;
    describe(&again, fileName_);
    const Description d = again.description;
    if (!(d == Description{})) {
        plot_->showRecording(fileName_, shown_, d);
        seconds_->setEnabled(plot_->canShowSeconds());
    } else if (++describeTries_ < DescribeTries) {
        describeAgain_->start();
    }
}

void ViewerWindow::reload() {
    // A retry still pending belongs to the previous content and would describe the old samples
    // under the file's name.
    describeAgain_->stop();
    const Loaded loaded = loadDataFile(fileName_);
    switch (loaded.kind) {
        case Loaded::Good:
            // A set-up file that cannot be read is kept as it is and said:
            // the curves are then raw counts, not silently wrong units.
            plot_->showProblem(loaded.setupError.isEmpty()
                                   ? QString()
                                   : texts::report::setupRefused(loaded.setupError));
            plot_->showRecording(fileName_, loaded.recording, loaded.description);
            seconds_->setEnabled(plot_->canShowSeconds());
            showsRecording_ = true;
            report_->setEnabled(true);
            export_->setEnabled(true);
            channels_->setEnabled(true);
            // Kept for describeAgain, which has no other access to the samples.
            shown_ = loaded.recording;
            // Each good load gets its full number of retries.
            describeTries_ = 0;
            describeAgain_->stop();
            // Only a freshly written file can still be waiting for its note. One modified 3
            // seconds ago is retried; at 10 seconds it is not, and its curves stay undescribed
            // until the next reload.
            if (loaded.description == Description{} &&
                QFileInfo(fileName_).lastModified().secsTo(QDateTime::currentDateTime()) <
                    RecentSecs) {
                describeAgain_->start();
            }
            break;
        case Loaded::Missing:
            plot_->showProblem({});
            plot_->showNoData(fileName_);
            // A bad file that follows a missing one then finds no picture worth keeping.
            showsRecording_ = false;
            for (QAction* a : {report_, export_, channels_}) {
                a->setEnabled(false);
            }
            break;
        case Loaded::Bad:
            // The last good picture stays, and its actions stay enabled: they read the file
            // themselves and tell what is wrong with it.
            if (showsRecording_) {
                plot_->showProblem(texts::keptPicture(loaded.message));
            } else {
                plot_->showRecording(fileName_, {});
                plot_->showProblem(loaded.message);
            }
            break;
    }
    // Emitted last, so that a receiver finds the plot and the actions already in their new state.
    emit fileShown(loaded.kind);
}

// Saves the picture as it stands, without reading the file again. The suggestion drops only the
// last ending: Daten.txt gives Daten.png, a.b.txt gives a.b.png.
void ViewerWindow::saveAs() {
    const QString suggested = QFileInfo(fileName_).dir().filePath(
        QFileInfo(fileName_).completeBaseName() + QStringLiteral(".png"));
    QString name = askSaveName_(this, suggested);
    if (name.isEmpty()) {
        return;
    }
    // A name typed without an ending is a PNG, as the dialog suggests.
    if (QFileInfo(name).suffix().isEmpty()) {
        name += QStringLiteral(".png");
    }
    QString error;
    if (!plot_->save(name, plot_->canvas()->size(), &error, fileName_)) {
        // Not modal for the application: the window goes on following.
        auto* box =
            new QMessageBox(QMessageBox::Warning, texts::saveTitle(), error, QMessageBox::Ok, this);
        // open() returns at once and nobody keeps the pointer, so the box has to delete itself
        // when closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);  // the message names the file
        box->open();
    }
}

// Shows a failure and keeps its text in lastError_, which each action using this clears when it
// starts.
void ViewerWindow::tell(const QString& title, const QString& message) {
    lastError_ = message;
    // Not modal for the application: the window goes on following.
    auto* box = new QMessageBox(QMessageBox::Warning, title, message, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);  // the message names the file
    box->open();
}

// Gives a value only for a good file. Otherwise the user has been told already, and the caller
// just returns.
std::optional<Loaded> ViewerWindow::readNow(const QString& title) {
    // The file as it is now, not as the picture last showed it: the page,
    // the table and the set-up's logger are those of the content the
    // journal is asked about, and a file that has gone bad since is told.
    const Loaded loaded = loadDataFile(fileName_);
    if (loaded.kind != Loaded::Good) {
        tell(title, loaded.kind == Loaded::Missing ? texts::noSuchFile(fileName_) : loaded.message);
        return std::nullopt;
    }
    return loaded;
}

// Reads before it asks for a name, so the page holds the content from when the action was started,
// even if the file changes while the dialog is open.
void ViewerWindow::writeReport() {
    lastError_.clear();
    const std::optional<Loaded> loaded = readNow(texts::reportTitle());
    if (!loaded) {
        return;
    }
    QString error;
    const std::optional<report::Input> input = report::fromLoaded(fileName_, *loaded, &error);
    if (!input) {
        tell(texts::reportTitle(), error);
        return;
    }
    QString chosen;
    QString name = askFile_(this, texts::reportTitle(), report::defaultName(fileName_),
                            {texts::reportFilter()}, &chosen);
    if (name.isEmpty()) {
        return;
    }
    if (QFileInfo(name).suffix().isEmpty()) {
        name += QStringLiteral(".pdf");
    }
    if (!report::write(*input, name, &error)) {
        tell(texts::reportTitle(), error);
    }
}

// Asks for the name first and reads afterwards, so the table holds the content as it is once the
// dialog has closed.
void ViewerWindow::exportTable() {
    lastError_.clear();
    const QFileInfo dataFile(fileName_);
    QString chosen;
    QString name =
        askFile_(this, texts::exportTitle(),
                 dataFile.dir().filePath(dataFile.completeBaseName() + QStringLiteral(".csv")),
                 {texts::excelFilter(), texts::csvFilter()}, &chosen);
    if (name.isEmpty()) {
        return;
    }
    if (QFileInfo(name).suffix().isEmpty()) {
        name += QStringLiteral(".csv");
    }
    // The format hangs on the filter's text, not on the ending, as both formats end in .csv.
    // Anything but the plain CSV filter gives the Excel form.
    const results::Format format =
        chosen == texts::csvFilter() ? results::Format::Csv : results::Format::Excel;
    const std::optional<Loaded> loaded = readNow(texts::exportTitle());
    if (!loaded) {
        return;
    }
    // The journal may know a recording whose count or channels do not fit the columns; the table
    // is then made without it.
    const std::optional<results::Recording> recording =
        loaded->description == Description{} ? std::nullopt : loaded->identity.recording;
    const QByteArray text = results::exportText(
        results::exportTable(loaded->recording.columns, loaded->recording.measurements, recording,
                             loaded->setup, format),
        format);
    QString error;
    // Asked before the QSaveFile is opened, so a refusal leaves nothing behind in the folder.
    if (!mayReplace(name, &error, fileName_)) {
        tell(texts::exportTitle(), error);
        return;
    }
    // QSaveFile collects the output in a temporary file until it is committed, so a failed export
    // leaves a table already under this name as it was.
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly)) {
        tell(texts::exportTitle(), texts::notSaved(name, file.errorString()));
        return;
    }
    // The write happens while the arguments are evaluated, before finishSaving runs. A short count
    // and the -1 of an error both arrive as false.
    if (!finishSaving(file, file.write(text) == text.size(), &error)) {
        tell(texts::exportTitle(), error);
    }
}

// Set-ups are stored per logger, so the file must first lead to a recording and through it to a
// device.
void ViewerWindow::editChannels() {
    lastError_.clear();
    const std::optional<Loaded> loaded = readNow(texts::channelsAction());
    if (!loaded) {
        return;
    }
    if (!loaded->identity.recording) {
        tell(texts::channelsAction(), texts::channelsNeedRecording());
        return;
    }
    const QString device = loaded->identity.recording->device;
    const channels::Store store;
    const channels::Store::Contents contents = store.load();
    if (!contents.error.isEmpty()) {
        // A file that cannot be read is kept as it is, not overwritten.
        tell(texts::channelsAction(), texts::setupNotSaved(contents.error));
        return;
    }
    // A logger without an entry is edited starting from the default set-up.
    const std::optional<channels::Setup> edited =
        editSetup_(this, device, contents.loggers.value(device, channels::defaultSetup()));
    if (!edited) {
        return;
    }
    // Into the file as it is now: a set-up another program saved for
    // another logger while the dialog was open is kept.
    if (const QString error = store.update(device,
                                           [&edited](channels::Setup& now) {
                                               // Replaces this logger's entry as a whole with what
                                               // the dialog returned.
                                               now = *edited;
                                               return std::optional<QString>();
                                           });
        !error.isEmpty()) {
        tell(texts::channelsAction(), texts::setupNotSaved(error));
        return;
    }
    // The data file itself has not changed, so the follower has nothing to report; the new names
    // and units reach the plot only through this call.
    reload();
}
