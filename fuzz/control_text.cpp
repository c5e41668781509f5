// Fuzz target: the control-text file parser. Any file loads or is refused; it never reads more
// languages than the cap, whatever its Count says, and every language answers every key.
#include "FuzzInput.h"
#include "platform/ui/ControlTextLocalizer.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_control_text";
    static char *argv[] = {name, nullptr};
    // Never destroyed: it must outlive every static object that may still use Qt at exit.
    static auto *application = new QCoreApplication(argc, argv);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    ui::ControlTextLocalizer localizer;
    if (!localizer.loadFromData(input.rest(), QStringLiteral("fuzzed")))
        return 0;
    if (localizer.languages().size() > ui::ControlTextLocalizer::MaxLanguages)
        fuzz::fail("more languages than the cap", localizer.languages().join(u','));
    localizer.setActive(true);
    for (int index = -1; index <= int(localizer.languages().size()); ++index) {
        localizer.setLanguageIndex(index);
        for (const char *key : {"DateEdit.Today", "Grid.Total", "No.Such.Key", ""})
            localizer.text(QString::fromLatin1(key));
    }
    return 0;
}
