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

// The fields of the fund's SMO directory file: the five that the load reads.
const QList<DbfTable::FieldDef>& SmoDirectoryFileFields();

// Writes "smo.dbf" into `folder`: the fund's own entry (code 0, which the load skips), the
// companies that work in the region (PRIZN_OLD false, no SMO_ASSIGN), a former company
// (PRIZN_OLD true) and one taken over by another (SMO_ASSIGN its code). Throws DbfError
// when the file cannot be written.
void WriteSampleSmoDirectory(const QString& folder);
