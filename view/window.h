#pragma once

// The viewer's window: the plot of one data file, kept up to date as the
// file changes, and Ctrl+S to save the picture.

#include "data_file.h"
#include "follow.h"

#include <QMainWindow>

#include <functional>

class Plot;

// A data file read from the disk.
struct Loaded {
    enum Kind { Good, Missing, Bad } kind = Missing;
    datafile::Recording recording;  // Good only
    QString message;                // Bad: the first bad line and what is wrong
};
Q_DECLARE_METATYPE(Loaded::Kind)
Loaded loadDataFile(const QString& fileName);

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
    // Reads the file again and shows what it holds now.
    void reload();

  signals:
    // The file was read and what it held is on the screen.
    void fileShown(Loaded::Kind kind);

  private:
    void saveAs();

    SaveNameAsker askSaveName_;
    QString fileName_;
    Plot* plot_;
    FileFollower follower_;
    bool showsRecording_ = false;
};
