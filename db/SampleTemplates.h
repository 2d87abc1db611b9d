#pragma once

#include "DbfTable.h"

#include <QList>
#include <QString>

// Writes the template files "rp_trep.dbf" and "rp_tcell.dbf" of Section I into `folder`, in
// the form the fund sends them (character data in code page 866), so that a newcomer has a
// template to start from: put them into the program folder and the next start takes them in.
// Throws DbfError when a file cannot be written.
void WriteSampleTemplates(const QString& folder);

// The fields of the cells template file "rp_tcell.dbf" as the fund lays it out.
QList<DbfTable::FieldDef> TemplateCellFields();
