#include "window.h"

#include "journal.h"
#include "logger_status.h"
#include "plot.h"
#include "texts.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {

// How long after a file arrived its read-out may still be noting it: the
// note follows the rename at once, but a busy machine may take a moment.
constexpr int DescribeRetryMs = 200;
constexpr int DescribeTries = 10;
constexpr qint64 RecentSecs = 10;

}  // namespace

Loaded loadDataFile(const QString& fileName) {
    Loaded loaded;
    // Through a link to what it names: a FIFO, a device or a folder is never
    // opened, since opening a FIFO waits for a writer and a device may act.
    const QFileInfo info(fileName);
    if (!info.exists()) {
        return loaded;
    }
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
    loaded.description = describedByJournal(fileName, loaded.recording);
    return loaded;
}

Description describedByJournal(const QString& fileName, const datafile::Recording& recording) {
    const QFileInfo info(fileName);
    const auto written = journal::Journal().lastReadoutInto(info.absoluteFilePath());
    if (!written || !written->measurements || *written->measurements != recording.measurements ||
        !written->interval) {
        return {};
    }
    // The entry follows the file's rename into place within a moment; a
    // change after that is someone else's.
    constexpr qint64 WrittenWithinMs = 2000;
    if (info.lastModified().toUTC() > written->at.addMSecs(WrittenWithinMs)) {
        return {};
    }
    Description d;
    for (const QString& channel : written->channels.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        d.channels << channel.toInt();
    }
    if (d.channels.size() != recording.columns.size()) {
        return {};
    }
    d.intervalMs = *written->interval;
    return d;
}

namespace {

QString askWithDialog(QWidget* parent, const QString& suggested) {
    QFileDialog dialog(parent, texts::saveTitle(), suggested, texts::saveFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

}  // namespace

ViewerWindow::ViewerWindow(const QString& fileName, QWidget* parent)
    : QMainWindow(parent),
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
    plot_->setContextMenuPolicy(Qt::ActionsContextMenu);
    plot_->addAction(save);

    // Seconds where the journal knows the file's interval.
    seconds_ = new QAction(texts::secondsAction(), this);
    seconds_->setCheckable(true);
    seconds_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    seconds_->setEnabled(false);
    connect(seconds_, &QAction::toggled, plot_, &Plot::setTimeInSeconds);
    addAction(seconds_);
    plot_->addAction(seconds_);

    describeAgain_ = new QTimer(this);
    describeAgain_->setSingleShot(true);
    describeAgain_->setInterval(DescribeRetryMs);
    connect(describeAgain_, &QTimer::timeout, this, &ViewerWindow::describeAgain);
    connect(&follower_, &FileFollower::changed, this, &ViewerWindow::reload);
    // What the logger is doing, from the journal, below the plot.
    LoggerStatus::attachTo(this);
    reload();
    plot_->setFocus();
}

void ViewerWindow::describeAgain() {
    const Description d = describedByJournal(fileName_, shown_);
    if (!(d == Description{})) {
        plot_->showRecording(fileName_, shown_, d);
        seconds_->setEnabled(plot_->canShowSeconds());
    } else if (++describeTries_ < DescribeTries) {
        describeAgain_->start();
    }
}

void ViewerWindow::reload() {
    describeAgain_->stop();
    const Loaded loaded = loadDataFile(fileName_);
    switch (loaded.kind) {
        case Loaded::Good:
            plot_->showProblem({});
            plot_->showRecording(fileName_, loaded.recording, loaded.description);
            seconds_->setEnabled(plot_->canShowSeconds());
            showsRecording_ = true;
            shown_ = loaded.recording;
            describeTries_ = 0;
            describeAgain_->stop();
            if (loaded.description == Description{} &&
                QFileInfo(fileName_).lastModified().secsTo(QDateTime::currentDateTime()) <
                    RecentSecs) {
                describeAgain_->start();
            }
            break;
        case Loaded::Missing:
            plot_->showProblem({});
            plot_->showNoData(fileName_);
            showsRecording_ = false;
            break;
        case Loaded::Bad:
            if (showsRecording_) {
                plot_->showProblem(texts::keptPicture(loaded.message));
            } else {
                plot_->showRecording(fileName_, {});
                plot_->showProblem(loaded.message);
            }
            break;
    }
    emit fileShown(loaded.kind);
}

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
    if (!plot_->save(name, plot_->canvas()->size(), &error)) {
        // Not modal for the application: the window goes on following.
        auto* box =
            new QMessageBox(QMessageBox::Warning, texts::saveTitle(), error, QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setTextFormat(Qt::PlainText);  // the message names the file
        box->open();
    }
}
