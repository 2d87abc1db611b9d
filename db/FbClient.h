#pragma once

// A small wrapper of the Firebird client library: the connection, the one transaction,
// buffered queries, a plain statement object and an editable table data set. Texts cross
// the connection as Windows-1251 bytes and are Unicode (QString) on this side. Each class has
// its own header; this one brings them all.

#include "IbDataSet.h"
#include "IbDatabase.h"
#include "IbError.h"
#include "IbField.h"
#include "IbQuery.h"
#include "IbSql.h"
#include "IbStatement.h"
#include "IbTable.h"
#include "IbTransaction.h"
#include "IbValues.h"
