#pragma once

// Follows one file by name: tells when what the name stands for has changed,
// also when a new file was renamed onto it (as a read-out replaces the data
// file), when it was deleted, and when it was created again.

#include "file_stamp.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

class FileFollower : public QObject {
    Q_OBJECT
  public:
    explicit FileFollower(const QString& fileName, QObject* parent = nullptr);

    QString fileName() const { return fileName_; }

  signals:
    // The file now holds something else, or is gone, or is there again.
    void changed();

  private:
    void look();

    QString fileName_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    FileStamp last_;
};
