#pragma once

// The viewer's window: the plot of one data file, kept up to date as the
// file changes, and Ctrl+S to save the picture.

#include "channels.h"
#include "data_file.h"
#include "follow.h"
#include "plot.h"
#include "recording.h"

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <optional>

// A data file read from the disk.
struct Loaded {
    enum Kind { Good, Missing, Bad } kind = Missing;
    datafile::Recording recording;  // Good only
    Description description;        // Good: what the journal knows of the file
    QString message;                // Bad: the first bad line and what is wrong
    // Good: which read-out the content is, and its logger's set-up.
    results::Identity identity;
    channels::Setup setup = channels::defaultSetup();
    QString setupError;  // why the set-up file was refused
};
Q_DECLARE_METATYPE(Loaded::Kind)
Loaded loadDataFile(const QString& fileName);

// What the journal knows of the file, by its content: the read-out that
// wrote exactly these bytes, when its channels and count are what the file
// holds, with that logger's set-up; nothing otherwise, and a file edited or
// written by anything else is shown as any file.
void describe(Loaded* loaded, const QString& fileName);
Description describedBy(const results::Identity& identity, const channels::Setup& setup,
                        const datafile::Recording& recording);

class ViewerWindow : public QMainWindow {
    Q_OBJECT
  public:
    // The file's name as given is what the window and the status line show.
    explicit ViewerWindow(const QString& fileName, QWidget* parent = nullptr);

    Plot* plot() const { return plot_; }
    // Asked for the name to save the picture under, with the name it
    // suggests; an empty name saves nothing. A file dialog unless set.
    using SaveNameAsker = std::function<QString(QWidget* parent, const QString& suggested)>;
    void setSaveNameAsker(SaveNameAsker ask) { askSaveName_ = std::move(ask); }
    // Asked for the name to write the report (Ctrl+R) or the table (Ctrl+E)
    // under: the title, the name it suggests and the filters offered; the
    // filter chosen comes back through `chosen`. An empty name writes
    // nothing. A file dialog unless set.
    using FileAsker =
        std::function<QString(QWidget* parent, const QString& title, const QString& suggested,
                              const QStringList& filters, QString* chosen)>;
    void setFileAsker(FileAsker ask) { askFile_ = std::move(ask); }
    // The channels dialog: the set-up as edited, or nothing when cancelled.
    // The dialog unless set.
    using SetupEditor = std::function<std::optional<channels::Setup>(
        QWidget* parent, const QString& device, const channels::Setup& setup)>;
    void setSetupEditor(SetupEditor edit) { editSetup_ = std::move(edit); }
    // Reads the file again and shows what it holds now.
    void reload();
    // Ctrl+R, Ctrl+E and the channels dialog, as the menu runs them.
    void writeReport();
    void exportTable();
    void editChannels();
    // The problem the last report, table or set-up told in its box; empty
    // when it went well.
    QString lastError() const { return lastError_; }
    // Ctrl+T: the time axis in seconds; enabled where the interval is known.
    QAction* secondsAction() const { return seconds_; }

  signals:
    // The file was read and what it held is on the screen.
    void fileShown(Loaded::Kind kind);

  private:
    void saveAs();
    void tell(const QString& title, const QString& message);
    std::optional<Loaded> readNow(const QString& title);
    QString lastError_;
    FileAsker askFile_;
    SetupEditor editSetup_;
    QAction* report_ = nullptr;
    QAction* export_ = nullptr;
    QAction* channels_ = nullptr;
    QAction* seconds_ = nullptr;

    SaveNameAsker askSaveName_;
    QString fileName_;
    Plot* plot_;
    FileFollower follower_;
    bool showsRecording_ = false;
    // A read-out notes its file in the journal just after it is in place,
    // so a file that has just arrived is looked up again for a moment.
    void describeAgain();
    QTimer* describeAgain_;
    int describeTries_ = 0;
    datafile::Recording shown_;
};
