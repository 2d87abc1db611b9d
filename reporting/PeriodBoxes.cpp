/*
 * Builds the editable month and year boxes, sets them to the month before a given day and checks
 * the texts read back. The order of MonthNames() matters, since the calendar month less one is
 * used as the item index.
 */
#include "PeriodBoxes.h"

#include "Strings_unit.h"

#include <QComboBox>
#include <QRegularExpression>

namespace {

QComboBox* NewPeriodBox(QWidget* parent, const char* name, const QString& accessibleName) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setAccessibleName(accessibleName);
    return box;
}

} // namespace

QComboBox* NewMonthBox(QWidget* parent) {
    QComboBox* box = NewPeriodBox(parent, "ComboBox1", "Отчетный месяц");
    box->addItems(MonthNames());
    return box;
}

bool PeriodChosen(const QString& month, const QString& year) {
    static const QRegularExpression fourDigits("^[0-9]{4}$");
    return MonthNames().contains(month) && fourDigits.match(year).hasMatch();
}

QComboBox* NewYearBox(QWidget* parent) {
    QComboBox* box = NewPeriodBox(parent, "ComboBox2", "Отчетный год");
    for (int year = 2012; year <= 2040; ++year) {
        box->addItem(QString::number(year));
    }
    return box;
}

void ShowReportingMonth(QComboBox* monthBox, QComboBox* yearBox, const QDate& today) {
    // addMonths shortens a day that the earlier month lacks: 31 March gives the last day of
    // February, never a day in March.
    const QDate reported = today.addMonths(-1);
    monthBox->setCurrentIndex(reported.month() - 1);
    const QString year = QString::number(reported.year());
    const int item = yearBox->findText(year);
    if (item >= 0) {
        yearBox->setCurrentIndex(item);
    } else {
        // A year outside the list still shows: January 2012 gives 2011, which is no item and is
        // set as text.
        yearBox->setEditText(year);
    }
}
