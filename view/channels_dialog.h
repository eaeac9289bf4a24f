#pragma once

// The viewer's dialog for one logger's channels: per channel K1 to K4 a
// name, a unit, the two points of its calibration and the decimals shown.

#include "channels.h"

#include <QDialog>

#include <array>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;

class ChannelsDialog : public QDialog {
    Q_OBJECT
  public:
    ChannelsDialog(const QString& device, const channels::Setup& setup, QWidget* parent = nullptr);

    // What the fields hold now.
    channels::Setup setup() const;
    // Why the fields cannot be kept, or empty.
    QString problem() const;

    void accept() override;

  private:
    struct Row {
        QLineEdit* name;
        QLineEdit* unit;
        QDoubleSpinBox* rawA;
        QDoubleSpinBox* valueA;
        QDoubleSpinBox* rawB;
        QDoubleSpinBox* valueB;
        QSpinBox* decimals;
    };
    std::array<Row, channels::ChannelCount> rows_;
    QLabel* problem_;
};
