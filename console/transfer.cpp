#include "handlers.h"
#include "nubik.h"
#include "numbers.h"
#include "protocol.h"

#include <QCheckBox>
#include <QLineEdit>

#include <cmath>

namespace {

constexpr double MaxValues = 60000;  // what one recording can hold, all channels together
constexpr double FieldMax = 65535;

int state(const QCheckBox* box) {
    return box->isChecked() ? 1 : 0;
}

}  // namespace

void transferConfiguration(const Controls& c) {
    protocol::sendResetPreamble(protocol::TransferPauseMs);

    const int k = state(c.Check1) + state(c.Check2) + state(c.Check3) + state(c.Check4);

    double n = numbers::parseLeadingNumber(c.Text2->text());
    if (n * k > MaxValues) {
        n = std::trunc(MaxValues / k);
    }
    // A count the 16-bit field cannot carry is clamped and shown as sent, so
    // that what the operator sees is what the logger got.
    n = std::clamp(n, 0.0, FieldMax);

    // Read back through the parser, so a decimal comma shows only the whole
    // part; n itself stays as computed.
    const QLocale locale;
    c.Text2->setText(
        numbers::plainNumber(numbers::parseLeadingNumber(numbers::plainNumber(n, locale)), locale));

    double t = numbers::parseLeadingNumber(c.Text3->text());
    if (t < k + 1) {
        t = k + 1;
    }
    if (t - k > FieldMax) {
        t = FieldMax + k;
    }
    c.Text3->setText(numbers::signColumn(t));

    const double intervalField = t - k;

    SENDBYTE(protocol::ConfigureOrNext);
    protocol::ConfigBlock block;
    block.count = n;
    block.channels = {c.Check1->isChecked(), c.Check2->isChecked(), c.Check3->isChecked(),
                      c.Check4->isChecked()};
    block.intervalField = intervalField;
    for (quint8 byte : block.encode()) {
        SENDBYTE(byte);
    }
}
