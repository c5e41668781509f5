#pragma once

#include "../Connection.h"

#include <memory>

namespace dbe::sqlite {

// Opens an existing SQLite file for reading and writing (a missing file is an error; a read-only
// file opens and fails on the first write), sets the connection up and runs the connection hooks.
std::unique_ptr<Connection> openConnection(const QString &path, const QStringList &params);

} // namespace dbe::sqlite
