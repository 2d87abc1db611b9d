#pragma once

#include <QDate>
#include <QString>

// The period of a report: its period date, the first day of the reporting month as the forms
// store it (rp_rep.DB), held as a date and written as the text the statements, file names
// and logs use.
class TPeriod {
public:
    TPeriod() = default; // none yet
    explicit TPeriod(const QDate& date) : date_(date) {}
    // The period of a text dd.MM.yyyy (PeriodDateText, the list's DB); none for another text.
    static TPeriod FromText(const QString& text);

    bool isValid() const { return date_.isValid(); }
    QDate date() const { return date_; }
    // dd.MM.yyyy; the empty text for none.
    QString text() const;

    bool operator==(const TPeriod&) const = default;

private:
    QDate date_;
};
