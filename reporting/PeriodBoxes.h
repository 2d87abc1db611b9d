#pragma once

#include <QDate>
#include <QString>

class QComboBox;
class QWidget;

// The reporting period as the Section I windows ask for it: the month by name and the year,
// both editable (a typed text is checked when the period is read, not made an item).
QComboBox* NewMonthBox(QWidget* parent); // "ComboBox1", the twelve month names
QComboBox* NewYearBox(QWidget* parent);  // "ComboBox2", 2012 to 2040

// Puts both boxes on the month a user reports on: the calendar month before `today`, with
// its year (January gives December of the year before).
void ShowReportingMonth(QComboBox* monthBox, QComboBox* yearBox, const QDate& today);

// True for a month of the list and a year of four digits, typed or chosen.
bool PeriodChosen(const QString& month, const QString& year);
inline constexpr const char* PeriodNotChosen =
    "Неверно указан отчетный период: выберите месяц из списка и укажите год четырьмя цифрами.";
