#pragma once

// A written xlsx file read back before it is renamed into place. libxlsxwriter writes each part
// of the package to a temporary file of its own and copies it into the zip, and a failed write
// to such a file (a full disk) never reaches its caller: the zip then holds a part cut short, or
// empty, under a sound checksum. So every part is inflated and checked against its size and
// checksum, and the markup of every XML part must close each element it opens, in order, with
// nothing after the root's end.

#include <QString>

namespace xlsx {

// What is wrong with the package at `path` ("part xl/worksheets/sheet1.xml is incomplete", "no
// part [Content_Types].xml", "it is no zip file"); an empty text when it is complete.
QString packageProblem(const QString &path);

} // namespace xlsx
