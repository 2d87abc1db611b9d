#pragma once

#include <QString>
#include <QStringList>

// The print templates in the program folder: Section I and the summary.
inline constexpr const char* Razdel1TemplateName = "templates/razdel1.xltx";
inline constexpr const char* SummaryTemplateName = "templates/razdelsw.xltx";
// Writes the print templates into the program folder given (with `onlyMissing`, those that
// are not there yet, and those that are exactly an earlier version's and nobody changed;
// one a user changed is kept); gives the paths written.
// Without `makeMissing`, only templates that are there are brought up to date.
QStringList WriteReportTemplates(const QString& programFolder, bool onlyMissing = false,
                                 bool makeMissing = true);
// The template of one print: titles in the first rows, the column widths, fonts and an A4
// page set-up that fits the sheet on one page.
void WriteReportTemplate(const QString& path, const QString& title, const QString& subtitle);
