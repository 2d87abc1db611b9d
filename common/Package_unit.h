#pragma once

#include <QString>
#include <string>
#include <utility>
#include <vector>

// A zip package of named parts, as the spreadsheet files are: an OOXML workbook or template,
// an OpenDocument spreadsheet. The parts keep their order.
using PackageParts = std::vector<std::pair<std::string, std::string>>;

// The parts of the package at `path` (a template): throws ESpreadsheetError when it is no plain
// file or no readable package.
PackageParts ReadPackage(const QString& path);

// Writes the package as every file the program writes: under a temporary name of its own,
// synced, and renamed over an earlier file only when it is complete. A part named "mimetype"
// (an OpenDocument file's first) is stored uncompressed, as readers look for it at a fixed
// place. Throws ESpreadsheetError on failure; no partial file stays behind.
void WritePackage(const QString& path, const PackageParts& parts);
