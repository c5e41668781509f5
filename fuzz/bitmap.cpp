// Fuzz target: the reader of Windows bitmap files that company logos are stored as (the logo
// comes from the database, whatever a user saved there). Any bytes give a picture whose pixels
// fill its size within the limit, or no picture; never a read outside the bytes.
#include "FuzzInput.h"
#include "platform/report/Picture.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const report::Picture picture = report::Picture::fromBmp(
        QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (picture.isNull())
        return 0;
    const int64_t pixels = int64_t(picture.width()) * picture.height();
    if (picture.width() <= 0 || picture.height() <= 0 || pixels > report::Picture::kMaxPixels ||
        picture.byteCount() != size_t(pixels) * 4)
        fuzz::fail("a picture that does not add up", QStringLiteral("%1 x %2, %3 bytes")
                                                         .arg(picture.width())
                                                         .arg(picture.height())
                                                         .arg(picture.byteCount()));
    return 0;
}
