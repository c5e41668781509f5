// The date edit as a clerk types into it: whole dates typed or pasted over any selection and over
// any month shown before, texts that are no date, the empty state, leaving with one Tab, and the
// calendar.
#include "ui/DateEdit.h"
#include "ui/ControlTextLocalizer.h"
#include "ui/ScriptedServices.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QString sampleFile()
{
    return qEnvironmentVariable("ZORVA_TEST_SOURCE_DIR") +
           QStringLiteral("/platform/ui/traducaodevexpress.sample.ini");
}

// The edit between two other fields, the control texts in Portuguese, messages scripted.
struct DateEditWindow
{
    DateEditWindow()
    {
        EXPECT_TRUE(localizer.loadFromFile(sampleFile()));
        localizer.setLanguageIndex(1);
        localizer.setActive(true);
        ui::ControlTextLocalizer::setCurrent(&localizer);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(edit);
        layout->addWidget(after);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~DateEditWindow() { ui::ControlTextLocalizer::setCurrent(nullptr); }

    void start(const QDate &date)
    {
        edit->setDate(date); // a null date empties the edit
        before->setFocus();
        QApplication::processEvents();
        services.clearRecord();
    }
    // A click into the text at `fraction` of its width, bringing the focus.
    void clickAt(double fraction)
    {
        QTest::mouseClick(edit, Qt::LeftButton, {},
                          QPoint(int(edit->width() * fraction), edit->height() / 2));
    }
    void type(const char *keys) { QTest::keyClicks(QApplication::focusWidget(), keys); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        QApplication::processEvents(); // what leaving the edit says comes once the focus settled
    }
    QStringList messages() const
    {
        QStringList texts;
        for (const auto &m : services.messages())
            texts << m.text;
        return texts;
    }

    ui::ScriptedServices services;
    ui::ControlTextLocalizer localizer;
    QWidget window;
    QLineEdit *before = new QLineEdit(&window);
    ui::DateEdit *edit = new ui::DateEdit(&window);
    QLineEdit *after = new QLineEdit(&window);
};

const QDate kSomeDay(2026, 3, 18);

// How the user gets into the edit, and what is selected when typing starts.
enum class Entry { Tab, ClickOnDay, ClickOnYear, MonthSelected, YearSelected, CaretAtTheEnd };

const struct
{
    const char *name;
    Entry entry;
} kEntries[] = {
    {"Tab", Entry::Tab},
    {"click on the day", Entry::ClickOnDay},
    {"click on the year", Entry::ClickOnYear},
    {"the month selected", Entry::MonthSelected},
    {"the year selected", Entry::YearSelected},
    {"the caret at the end", Entry::CaretAtTheEnd},
};

void enter(DateEditWindow &w, Entry entry)
{
    switch (entry) {
    case Entry::Tab:
        QTest::keyClick(w.before, Qt::Key_Tab);
        break;
    case Entry::ClickOnDay:
        w.clickAt(0.08);
        break;
    case Entry::ClickOnYear:
        w.clickAt(0.5);
        break;
    case Entry::MonthSelected:
        w.edit->setFocus();
        w.edit->setSelection(3, 2);
        break;
    case Entry::YearSelected:
        w.edit->setFocus();
        w.edit->setSelection(6, 4);
        break;
    case Entry::CaretAtTheEnd:
        w.edit->setFocus();
        w.edit->deselect();
        w.edit->setCursorPosition(10);
        break;
    }
}

// The months shown before typing: every month length, a leap February, the last year, none.
const QDate kShownBefore[] = {{2026, 1, 15}, {2026, 2, 15}, {2026, 2, 28},  {2028, 2, 29},
                              {2026, 4, 30}, {2025, 6, 1},  {9999, 12, 31}, {}};

struct Typed
{
    const char *keys;
    QDate date;        // null: not a date of the calendar
    const char *shown; // the text the edit keeps then
};

const Typed kTyped[] = {
    {"31012026", {2026, 1, 31}, nullptr},   {"31/01/2026", {2026, 1, 31}, nullptr},
    {"31/05/2026", {2026, 5, 31}, nullptr}, {"31122025", {2025, 12, 31}, nullptr},
    {"31032026", {2026, 3, 31}, nullptr},   {"30/04/2026", {2026, 4, 30}, nullptr},
    {"28022026", {2026, 2, 28}, nullptr},   {"29/02/2028", {2028, 2, 29}, nullptr},
    {"1/2/2026", {2026, 2, 1}, nullptr},    {"31.12.9999", {9999, 12, 31}, nullptr},
    {"01019999", {9999, 1, 1}, nullptr},    {"31/01/26", {2026, 1, 31}, nullptr},
    {"310126", {2026, 1, 31}, nullptr},     {"31/02/2026", {}, "31/02/2026"},
    {"00/01/2026", {}, "00/01/2026"},       {"29022027", {}, "29/02/2027"},
    {"31/04/2026", {}, "31/04/2026"},       {"15/13/2026", {}, "15/13/2026"},
    {"31/01/202", {}, "31/01/202_"},        {"31/01/1899", {}, "31/01/1899"},
};

} // namespace

// Every whole date typed, over every month shown before and from every way in, is the date
// taken (shown in full, and Tab goes on); a text that is no date stays as typed, leaving says
// "Data inválida" and the focus comes back to the edit.
TEST(DateEditTyping, TheDateTypedIsTheDateTakenWhateverWasShown)
{
    DateEditWindow w;
    for (const QDate &shown : kShownBefore) {
        for (const auto &entry : kEntries) {
            for (const Typed &typed : kTyped) {
                const std::string where =
                    std::string(typed.keys) + " over " +
                    (shown.isValid() ? shown.toString("dd/MM/yyyy") : QStringLiteral("empty"))
                        .toStdString() +
                    ", " + entry.name;
                w.start(shown);
                enter(w, entry.entry);
                ASSERT_TRUE(w.edit->hasFocus()) << where;
                w.type(typed.keys);
                w.key(Qt::Key_Tab);
                if (typed.date.isValid()) {
                    EXPECT_EQ(w.edit->date(), typed.date) << where;
                    EXPECT_EQ(w.edit->text(), typed.date.toString("dd/MM/yyyy")) << where;
                    EXPECT_TRUE(w.after->hasFocus()) << where;
                    EXPECT_TRUE(w.messages().isEmpty()) << where;
                } else {
                    EXPECT_FALSE(w.edit->date().isValid()) << where;
                    EXPECT_EQ(w.edit->text(), QLatin1String(typed.shown)) << where;
                    EXPECT_EQ(w.messages().join(" / ").toStdString(), "Data inválida") << where;
                    EXPECT_TRUE(w.edit->hasFocus()) << where;
                    EXPECT_EQ(w.edit->selectedText(), w.edit->text()) << where;
                }
            }
        }
    }
}

// A date pasted (Ctrl+V) over any selection is the date taken: with or without separators,
// blanks around it, or in ISO form.
TEST(DateEditTyping, APastedDateIsTheDateTaken)
{
    DateEditWindow w;
    const struct
    {
        const char *pasted;
        QDate date;
    } cases[] = {
        {"31/01/2026", {2026, 1, 31}},
        {" 31012026\n", {2026, 1, 31}},
        {"2026-01-31", {2026, 1, 31}},
        {"31-01-26", {2026, 1, 31}},
    };
    for (const auto &c : cases) {
        for (const auto &entry : kEntries) {
            SCOPED_TRACE(std::string(c.pasted) + ", " + entry.name);
            w.start(QDate(2026, 2, 15));
            enter(w, entry.entry);
            QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
            w.key(Qt::Key_V, Qt::ControlModifier);
            w.key(Qt::Key_Tab);
            EXPECT_EQ(w.edit->date(), c.date);
            EXPECT_TRUE(w.after->hasFocus());
        }
    }
}

// Backspace and Delete blank digits and keep the separators; an emptied edit is null and
// leaves freely; letters have no place in a date.
TEST(DateEditTyping, EditingKeepsTheMask)
{
    DateEditWindow w;
    w.start(kSomeDay);
    enter(w, Entry::CaretAtTheEnd);
    w.key(Qt::Key_Backspace);
    w.key(Qt::Key_Backspace);
    EXPECT_EQ(w.edit->text(), QStringLiteral("18/03/20__"));
    w.type("27");
    EXPECT_EQ(w.edit->date(), QDate(2027, 3, 18)) << "the year typed in its place";
    w.edit->setCursorPosition(2);
    w.key(Qt::Key_Delete);
    EXPECT_EQ(w.edit->text(), QStringLiteral("18/_3/2027"));
    w.type("x");
    EXPECT_EQ(w.edit->text(), QStringLiteral("18/_3/2027"));
    EXPECT_EQ(w.services.beeps(), 1);
    w.edit->selectAll();
    w.key(Qt::Key_Delete);
    EXPECT_TRUE(w.edit->isNull());
    w.key(Qt::Key_Tab);
    EXPECT_TRUE(w.after->hasFocus()) << "an empty date is no invalid date";
    EXPECT_FALSE(w.edit->date().isValid());
    EXPECT_TRUE(w.messages().isEmpty());
}

TEST(DateEditTyping, OneTabLeavesTheEditEitherWay)
{
    struct Case
    {
        const char *scenario;
        QDate start;
        const char *keys; // typed after entering with Tab
        Qt::Key leave;
        bool forward;
    };
    for (const Case &c : {Case{"right after entering", kSomeDay, "", Qt::Key_Tab, true},
                          Case{"after typing a date", kSomeDay, "05052026", Qt::Key_Tab, true},
                          Case{"empty", QDate(), "", Qt::Key_Tab, true},
                          Case{"backwards", kSomeDay, "05052026", Qt::Key_Backtab, false}}) {
        SCOPED_TRACE(c.scenario);
        DateEditWindow w;
        w.start(c.start);
        QTest::keyClick(w.before, Qt::Key_Tab);
        ASSERT_TRUE(w.edit->hasFocus());
        w.type(c.keys);
        w.key(c.leave);
        EXPECT_TRUE((c.forward ? w.after : w.before)->hasFocus());
    }
}

// The arrow opens the calendar at the date shown, or at today's month when there is none;
// opening and closing it picks nothing, a click on a day picks it, and "Hoje" and "Limpar" are
// under it and in the context menu.
TEST(DateEditTyping, TheCalendarShowsTheDateAndPicksOnlyWhatIsClicked)
{
    DateEditWindow w;
    for (const QDate &start : {QDate(), kSomeDay}) {
        const QDate shown = start.isValid() ? start : QDate::currentDate();
        SCOPED_TRACE(shown.toString().toStdString());
        w.start(start);
        QToolButton *arrow = nullptr;
        for (QToolButton *button : w.edit->findChildren<QToolButton *>())
            if (button->defaultAction() &&
                button->defaultAction()->objectName() == QLatin1String("DateEditCalendar"))
                arrow = button;
        ASSERT_TRUE(arrow);
        QTest::mouseClick(arrow, Qt::LeftButton);
        QCalendarWidget *calendar = w.edit->calendarWidget();
        ASSERT_TRUE(calendar->isVisible()) << "the arrow opens the calendar";
        EXPECT_EQ(calendar->yearShown(), shown.year());
        EXPECT_EQ(calendar->monthShown(), shown.month());
        EXPECT_EQ(calendar->selectedDate(), shown) << "marked, for Enter to pick";
        QStringList buttons;
        for (QToolButton *button : calendar->parentWidget()->findChildren<QToolButton *>(
                 QString(), Qt::FindDirectChildrenOnly))
            buttons << button->text();
        EXPECT_EQ(buttons, (QStringList{QStringLiteral("Hoje"), QStringLiteral("Limpar")}));
        calendar->window()->close();
        EXPECT_EQ(w.edit->date(), start) << "opening the calendar picks nothing";
    }
    w.edit->showCalendar();
    emit w.edit->calendarWidget()->clicked(QDate(2024, 2, 29));
    EXPECT_FALSE(w.edit->calendarWidget()->isVisible());
    EXPECT_EQ(w.edit->date(), QDate(2024, 2, 29));
    w.edit->todayAction()->trigger();
    EXPECT_EQ(w.edit->date(), QDate::currentDate());
    w.edit->clearAction()->trigger();
    EXPECT_TRUE(w.edit->isNull());
}

// checkInput, which a form calls before it uses the dates: an empty edit or a date passes (shown
// in full), anything else says so once and takes the focus back.
TEST(DateEditTyping, CheckInputSaysWhenTheTextIsNoDate)
{
    DateEditWindow w;
    w.start(kSomeDay);
    QTest::keyClick(w.before, Qt::Key_Tab);
    w.type("1/2/26");
    EXPECT_TRUE(w.edit->checkInput());
    EXPECT_EQ(w.edit->text(), QStringLiteral("01/02/2026"));
    w.edit->selectAll();
    w.type("31022026");
    w.after->setFocus(Qt::OtherFocusReason); // as a toolbar button's click does not
    w.services.clearRecord();
    EXPECT_FALSE(w.edit->checkInput());
    EXPECT_EQ(w.messages(), QStringList{QStringLiteral("Data inválida")});
    EXPECT_EQ(w.services.messages()[0].icon, ui::MessageIcon::Warning);
    EXPECT_TRUE(w.edit->hasFocus());
    w.edit->clear();
    EXPECT_TRUE(w.edit->checkInput());
}
