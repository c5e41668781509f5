// The control-text file's Count comes from outside: only the languages the file names are read,
// never more than the cap, whatever Count says.
#include "ui/ControlTextLocalizer.h"

#include <gtest/gtest.h>

namespace {

QByteArray languagesSection(const QByteArray &count, int names)
{
    QByteArray file = "[Languages]\nCount=" + count + "\n";
    for (int i = 0; i < names; ++i)
        file += "Name" + QByteArray::number(i) + "=L" + QByteArray::number(i) + "\n";
    return file + "[L1]\nDateEdit.Today=Hoje\n";
}

TEST(ControlTextLocalizerBounds, CountIsCappedByTheNamesPresentAndTheLimit)
{
    const int cap = ui::ControlTextLocalizer::MaxLanguages;
    const struct
    {
        const char *name;
        QByteArray count;
        int names;
        int languages;
    } cases[] = {
        {"as many as named", "3", 3, 3},     {"huge count, three names", "2147483647", 3, 3},
        {"fifty million", "50000000", 2, 2}, {"negative", "-5", 3, 0},
        {"not a number", "many", 3, 0},      {"more names than the cap", "1000", cap + 10, cap},
        {"fewer than named", "1", 3, 1},
    };
    for (const auto &c : cases) {
        ui::ControlTextLocalizer localizer;
        ASSERT_TRUE(localizer.loadFromData(languagesSection(c.count, c.names), c.name)) << c.name;
        EXPECT_EQ(localizer.languages().size(), c.languages) << c.name;
    }

    // A missing name inside the range keeps the indexes of the names after it.
    ui::ControlTextLocalizer localizer;
    ASSERT_TRUE(localizer.loadFromData("[Languages]\nCount=99\nName1=Portuguese\n"
                                       "[Portuguese]\nDateEdit.Today=Hoje\n",
                                       "gap"));
    EXPECT_EQ(localizer.languages(), QStringList({QString(), "Portuguese"}));
    localizer.setLanguageIndex(1);
    localizer.setActive(true);
    EXPECT_EQ(localizer.text("DateEdit.Today"), "Hoje");
}

} // namespace
