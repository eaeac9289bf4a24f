#include "handlers.h"

#include "numbers.h"
#include "transfer.h"

#include <QCheckBox>
#include <QLineEdit>

std::optional<procedures::Failure> transferConfiguration(const Controls& c,
                                                         procedures::Transferred* given) {
    procedures::Configuration wanted;
    wanted.count = numbers::parseLeadingNumber(c.Text2->text());
    wanted.channels = {c.Check1->isChecked(), c.Check2->isChecked(), c.Check3->isChecked(),
                       c.Check4->isChecked()};
    wanted.interval = numbers::parseLeadingNumber(c.Text3->text());

    const procedures::Transferred sent = procedures::transfer(wanted);

    // The count is read back through the parser, so under a decimal comma a
    // fractional count shows only its whole part; the logger got it rounded.
    const QLocale locale;
    c.Text2->setText(numbers::plainNumber(
        numbers::parseLeadingNumber(numbers::plainNumber(sent.count, locale)), locale));
    c.Text3->setText(numbers::signColumn(sent.interval));
    if (given) {
        *given = sent;
    }
    return sent.failure;
}
