// Fuzz target: the report engine's display formats, for numbers, dates and texts, under several
// locales. The text must follow the locale given, never the process's C library locale: the same
// value and format give the same text whatever LC_ALL says.
#include "FuzzInput.h"
#include "platform/report/DisplayFormat.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <clocale>
#include <cstdlib>

namespace {

const QLocale &localeOf(unsigned index)
{
    static const QLocale locales[] = {
        QLocale::c(),
        QLocale(QLocale::Portuguese, QLocale::Brazil),
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::French, QLocale::France), // a blank as group separator
        QLocale(QLocale::Spanish, QLocale::Spain),
    };
    return locales[index % std::size(locales)];
}

QVariant valueOf(fuzz::Input &input)
{
    switch (input.pick(7)) {
    case 0:
        return input.raw<double>(); // any bits: NaN, infinities, huge and tiny values
    case 1:
        return qint64(input.raw<int64_t>());
    case 2:
        return double(input.raw<int32_t>()) / 100.0; // the values reports print: cents, tenths
    case 3:
        return QDate::fromJulianDay(input.raw<int32_t>());
    case 4:
        return QDateTime(QDate::fromJulianDay(2400000 + input.raw<uint16_t>() * 7),
                         QTime::fromMSecsSinceStartOfDay(int(input.raw<uint32_t>() % 86400000)));
    case 5:
        return input.shortText();
    default:
        return QVariant();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_display_format";
    static char *argv[] = {name, nullptr};
    // Never destroyed: it must outlive every static object that may still use Qt at exit.
    static auto *application = new QCoreApplication(argc, argv);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const QLocale &locale = localeOf(input.byte());
    const QVariant value = valueOf(input);
    const QString format = input.restText();

    std::setlocale(LC_ALL, "C.UTF-8");
    const QString underC = report::DisplayFormat::format(value, format, locale);
    if (!std::setlocale(LC_ALL, "pt_BR.UTF-8"))
        return 0; // the machine lacks the locale: nothing to compare
    const QString underBrazil = report::DisplayFormat::format(value, format, locale);
    std::setlocale(LC_ALL, "C.UTF-8");
    if (underC != underBrazil)
        fuzz::fail("the text depends on the process locale",
                   QStringLiteral("value %1, format \"%2\", locale %3:\n  C.UTF-8:     %4\n"
                                  "  pt_BR.UTF-8: %5")
                       .arg(value.toString(), format, locale.name(), underC, underBrazil));
    return 0;
}
