#include "handlers.h"

#include "messages.h"
#include "numbers.h"
#include "transfer.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>

#include <cmath>

namespace {

procedures::Configuration wantedBy(const Controls& c) {
    procedures::Configuration wanted;
    wanted.count = numbers::parseLeadingNumber(c.Text2->text());
    wanted.channels = {c.Check1->isChecked(), c.Check2->isChecked(), c.Check3->isChecked(),
                       c.Check4->isChecked()};
    wanted.interval = numbers::parseLeadingNumber(c.Text3->text());
    return wanted;
}

}  // namespace

std::optional<CountQuestion> countQuestion(const Controls& c) {
    const QString typed = c.Text2->text();
    const procedures::Configuration wanted = wantedBy(c);
    // A digit on each side of a point or a comma: a fraction, or a
    // thousands separator the parse takes for one. Blanks are skipped by the
    // parse, so they are here.
    static const QRegularExpression separated(QStringLiteral("[0-9][.,][0-9]"));
    QString digits = typed;
    digits.remove(QRegularExpression(QStringLiteral("[ \\t\\n]")));
    const bool fraction = std::isfinite(wanted.count) && wanted.count != std::trunc(wanted.count);
    if (!fraction && !separated.match(digits).hasMatch()) {
        return std::nullopt;
    }
    const double sent = numbers::roundHalfEven(procedures::corrected(wanted).count);
    return CountQuestion{messages::countQuestion(typed, wanted.count, static_cast<int>(sent)),
                         messages::countQuestionDetail()};
}

std::optional<procedures::Failure> transferConfiguration(const Controls& c,
                                                         procedures::Transferred* given) {
    const procedures::Transferred sent = procedures::transfer(wantedBy(c));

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
