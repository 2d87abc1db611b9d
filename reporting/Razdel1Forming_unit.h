#pragma once

#include "Outcome.h"
#include "Razdel1_unit.h"

#include <QString>

class IbDatabase;
class IbTable;

// Forming a Section I form (F2 of the entry window): the form of the chosen month, year and
// insurance company is found, or created with its cells from the template in force, and its
// cells are copied into the scratch table `tmp` for the entry grid.

// What the entry window's boxes chose.
struct Razdel1FormingChoice {
    bool edit = false; // the form opened from the list, by its GUID
    QString editGuid;
    QString month; // the month name and the year as typed or chosen
    QString year;
    QString smoName;
    bool smoChosen = false; // a company of the list is chosen
};

// What forming did. On success: the form, its template's rows and columns, and the scratch
// table open on its cells, record R being row R. Otherwise the failure; `clearGrid` says that the
// scratch table no longer holds the form the grid showed (it is closed), while without it the
// grid's form and table stay as they were.
struct Razdel1Forming : Outcome {
    Razdel1Instance instance;
    Razdel1Template form;
    bool clearGrid = false;
};

// Forms the chosen form, in this order: the form opened for editing (which must still be
// stored) or the period of the boxes; the own organisation, which must be known; the
// template in force for its type and the period; for a new form the company's SMO_ID and the
// stored form of the organisation, period and company, logged as found ("Данные за период
// найдены " + the lookup, 100 lines) or created ("Данные на дату не найдены. Создаем " + the
// lookup, 200 lines; FillRazdel1); every stored cell of the form (SeekValue); and only then
// the scratch table, made ready for the template's columns (committing when the form was
// created, which makes it permanent; a form found is not committed) and filled. What forming
// created is taken back when a step up to the reading of the cells fails.
Razdel1Forming FormRazdel1(IbDatabase& database, IbTable& scratch,
                           const Razdel1FormingChoice& choice);
