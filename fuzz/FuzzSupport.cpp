// What every fuzz target shares.
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.toUtf8().constData());
    std::abort();
}

} // namespace fuzz
