#include "window.h"

#include "plot.h"
#include "texts.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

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
    // Line by line, so that a huge file or one without line ends is read no
    // further than its first bad line.
    datafile::Reader reader;
    for (;;) {
        QByteArray line = file.readLine(datafile::MaxLineBytes + 3);
        if (line.isEmpty()) {
            break;
        }
        if (line.endsWith('\n')) {
            line.chop(1);
        }
        if (!reader.add(line)) {
            break;
        }
    }
    if (file.error() != QFileDevice::NoError) {
        loaded.message = texts::unreadable(fileName, file.errorString());
        return loaded;
    }
    const datafile::Result result = reader.result();
    if (!result.ok()) {
        loaded.message = texts::badLine(fileName, result.badLine, result.problem);
        return loaded;
    }
    loaded.kind = Loaded::Good;
    loaded.recording = result.recording;
    return loaded;
}

ViewerWindow::ViewerWindow(const QString& fileName, QWidget* parent)
    : QMainWindow(parent), fileName_(fileName), plot_(new Plot(this)), follower_(fileName) {
    setWindowTitle(texts::windowTitle(fileName));
    setCentralWidget(plot_);
    resize(960, 560);

    auto* save = new QAction(texts::saveAction(), this);
    save->setShortcut(QKeySequence::Save);
    connect(save, &QAction::triggered, this, &ViewerWindow::saveAs);
    addAction(save);
    plot_->setContextMenuPolicy(Qt::ActionsContextMenu);
    plot_->addAction(save);

    connect(&follower_, &FileFollower::changed, this, &ViewerWindow::reload);
    reload();
    plot_->setFocus();
}

void ViewerWindow::reload() {
    const Loaded loaded = loadDataFile(fileName_);
    switch (loaded.kind) {
        case Loaded::Good:
            plot_->showProblem({});
            plot_->showRecording(fileName_, loaded.recording);
            showsRecording_ = true;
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
    const QString name =
        QFileDialog::getSaveFileName(this, texts::saveTitle(), suggested, texts::saveFilter());
    if (name.isEmpty()) {
        return;
    }
    QString error;
    if (!plot_->save(name, plot_->canvas()->size(), &error)) {
        QMessageBox::warning(this, texts::saveTitle(), error);
    }
}
