/*
 * Shows a channel set-up as a grid of edit fields and turns the fields back into a set-up. The
 * constructor copies the given values into one row per channel and never writes to the set-up it
 * was given. setup() builds a new one from the rows, problem() checks that, and accept() closes
 * the dialog only when problem() returns an empty text.
 */
#include "channels_dialog.h"

#include "texts.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <limits>

ChannelsDialog::ChannelsDialog(const QString& device, const channels::Setup& setup, QWidget* parent)
    : QDialog(parent), problem_(new QLabel(this)) {
    setWindowTitle(texts::channelsTitle(device));
    auto* grid = new QGridLayout;
    const QStringList header = texts::channelsColumns();
    for (int i = 0; i < header.size(); ++i) {
        grid->addWidget(new QLabel(header[i], this), 0, i);
    }
    // Range and decimals are set before the value: a new QDoubleSpinBox runs from 0 to 99.99 with
    // two decimals, so 250 set first would be cut to 99.99.
    auto number = [this](double min, double max, int decimals, double value) {
        auto* box = new QDoubleSpinBox(this);
        box->setRange(min, max);
        box->setDecimals(decimals);
        box->setValue(value);
        return box;
    };
    constexpr double Big = 1e9;
    for (int c = 0; c < channels::ChannelCount; ++c) {
        const channels::Channel& ch = setup.channels[c];
        Row& r = rows_[c];
        r.name = new QLineEdit(ch.name, this);
        r.unit = new QLineEdit(ch.unit, this);
        r.rawA = number(0, channels::MaxRaw, 0, ch.calibration.rawA);
        r.valueA = number(-Big, Big, channels::MaxDecimals, ch.calibration.valueA);
        r.rawB = number(0, channels::MaxRaw, 0, ch.calibration.rawB);
        r.valueB = number(-Big, Big, channels::MaxDecimals, ch.calibration.valueB);
        r.decimals = new QSpinBox(this);
        r.decimals->setRange(0, channels::MaxDecimals);
        r.decimals->setValue(ch.decimals);
        // The order must match the headings in row 0. Row 0 and column 0 hold labels, so valueA (i
        // = 3) of the third channel (c = 2) lands in row 3, column 4.
        const QList<QWidget*> fields{r.name, r.unit,   r.rawA,    r.valueA,
                                     r.rawB, r.valueB, r.decimals};
        grid->addWidget(new QLabel(texts::channel(c + 1), this), c + 1, 0);
        for (int i = 0; i < fields.size(); ++i) {
            grid->addWidget(fields[i], c + 1, i + 1);
        }
    }
    problem_->setStyleSheet(QStringLiteral("color: #b00000"));
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    problem_->setVisible(false);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // QDialog::accept is virtual, so OK runs the override below with its check.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(texts::channelsHint(), this));
    layout->addLayout(grid);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
}

channels::Setup ChannelsDialog::setup() const {
    channels::Setup s;
    for (int c = 0; c < channels::ChannelCount; ++c) {
        const Row& r = rows_[c];
        channels::Channel& ch = s.channels[c];
        ch.name = r.name->text().trimmed();
        ch.unit = r.unit->text().trimmed();
        // Filled by position: raw and value of point A, then of point B.
        ch.calibration = {r.rawA->value(), r.valueA->value(), r.rawB->value(), r.valueB->value()};
        ch.decimals = r.decimals->value();
    }
    return s;
}

// Stops at the first channel with a problem; later ones show up once that is mended.
QString ChannelsDialog::problem() const {
    const channels::Setup s = setup();
    for (int c = 0; c < channels::ChannelCount; ++c) {
        if (const auto why = channels::channelProblem(s.channels[c])) {
            return QStringLiteral("%1: %2").arg(texts::channel(c + 1), *why);
        }
    }
    return QString();
}

void ChannelsDialog::accept() {
    // The dialog stays open on a set-up that cannot be kept, saying why,
    // so that nothing typed is lost.
    const QString why = problem();
    problem_->setText(why);
    problem_->setVisible(!why.isEmpty());
    if (why.isEmpty()) {
        // The base class's version by name, as a plain accept() would call itself without end.
        QDialog::accept();
    }
}
