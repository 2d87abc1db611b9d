#pragma once

#include "DbfTable.h"

#include <QList>
#include <QString>

// Directory files in the form the fund sends them (character data in code page 866), so that
// a newcomer can load the directories from the file dialog before the fund's own files come.

// The fields of the fund's LPU directory file: every field that the load reads, with the
// dBase type that carries its value.
const QList<DbfTable::FieldDef>& LpuDirectoryFileFields();

// Appends one record of an LPU directory file with every field filled: the code, the parent's
// code and the name as given, the other fields with values of their kind derived from the
// code.
void AppendLpuDirectoryRecord(DbfTable& table, int npp, int nppprev, const QString& name);

// Writes "lpu.dbf" into `folder`: towns and districts of the region at the top, the town 27
// divided into its districts, and institutions under each. Throws DbfError when the file
// cannot be written.
void WriteSampleLpuDirectory(const QString& folder);
