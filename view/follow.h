#pragma once

// Follows one file by name: tells when what the name stands for has changed,
// also when a new file was renamed onto it (as a read-out replaces the data
// file), when it was deleted, and when it was created again.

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
    struct Stamp {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        bool operator==(const Stamp& o) const {
            return exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
                   modifiedNs == o.modifiedNs;
        }
    };
    Stamp stamp() const;
    void look();

    QString fileName_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    Stamp last_;
};
