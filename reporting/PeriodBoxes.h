#pragma once

class QComboBox;
class QWidget;

// The reporting period as the Section I windows ask for it: the month by name and the year,
// both editable (a typed text is checked when the period is read, not made an item).
QComboBox* NewMonthBox(QWidget* parent); // "ComboBox1", the twelve month names
QComboBox* NewYearBox(QWidget* parent);  // "ComboBox2", 2012 to 2040
