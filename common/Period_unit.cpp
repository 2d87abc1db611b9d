#include "Period_unit.h"

namespace {

const QString DateFormat = QStringLiteral("dd.MM.yyyy");

} // namespace

TPeriod TPeriod::FromText(const QString& text) {
    return TPeriod(QDate::fromString(text, DateFormat));
}

QString TPeriod::text() const {
    return date_.toString(DateFormat);
}
