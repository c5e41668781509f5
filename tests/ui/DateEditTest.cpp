// The date edit as a clerk types into it: entering by click or Tab, typing a whole date with or
// without separators, the empty state, leaving with one Tab, and the calendar of an empty edit.
#include "ui/DateEdit.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

struct DateEditWindow
{
    DateEditWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        layout->addWidget(edit);
        layout->addWidget(after);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void start(const QDate &date)
    {
        edit->setDate(date); // a null date empties the edit
        before->setFocus();
    }
    // A click into the text at `fraction` of its width, bringing the focus.
    void clickAt(double fraction)
    {
        QLineEdit *text = edit->findChild<QLineEdit *>();
        QTest::mouseClick(text, Qt::LeftButton, {},
                          QPoint(int(text->width() * fraction), text->height() / 2));
    }
    void type(const char *keys) { QTest::keyClicks(QApplication::focusWidget(), keys); }

    QWidget window;
    QLineEdit *before = new QLineEdit(&window);
    ui::DateEdit *edit = new ui::DateEdit(&window);
    QLineEdit *after = new QLineEdit(&window);
};

const QDate kSomeDay(2026, 3, 18);

enum class Entry { ClickOnDay, ClickOnYear, Tab };

struct TypingCase
{
    const char *scenario;
    QDate start; // null: the edit was cleared
    Entry entry;
    const char *keys;
    QDate typed;
};

const TypingCase kTyping[] = {
    {"click on the day and type", kSomeDay, Entry::ClickOnDay, "01/01/2026", {2026, 1, 1}},
    {"click on the year and type", kSomeDay, Entry::ClickOnYear, "01/01/2026", {2026, 1, 1}},
    {"Tab and type", kSomeDay, Entry::Tab, "25/12/2025", {2025, 12, 25}},
    {"digits without separators", kSomeDay, Entry::Tab, "07082024", {2024, 8, 7}},
    {"short day and month ended by separators",
     kSomeDay,
     Entry::ClickOnDay,
     "1/2/2026",
     {2026, 2, 1}},
    {"click into the cleared edit and type",
     QDate(),
     Entry::ClickOnDay,
     "01/01/2026",
     {2026, 1, 1}},
    {"Tab into the cleared edit and type", QDate(), Entry::Tab, "31/01/2026", {2026, 1, 31}},
};

} // namespace

TEST(DateEditTyping, AWholeDateTypedAfterEnteringIsTaken)
{
    DateEditWindow w;
    for (const TypingCase &c : kTyping) {
        SCOPED_TRACE(c.scenario);
        w.start(c.start);
        switch (c.entry) {
        case Entry::ClickOnDay:
            w.clickAt(0.1);
            break;
        case Entry::ClickOnYear:
            w.clickAt(0.6);
            break;
        case Entry::Tab:
            QTest::keyClick(w.before, Qt::Key_Tab);
            break;
        }
        ASSERT_TRUE(w.edit->hasFocus());
        w.type(c.keys);
        EXPECT_EQ(w.edit->date(), c.typed);
    }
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
                          Case{"after typing the day", kSomeDay, "05", Qt::Key_Tab, true},
                          Case{"empty", QDate(), "", Qt::Key_Tab, true},
                          Case{"backwards", kSomeDay, "05", Qt::Key_Backtab, false}}) {
        SCOPED_TRACE(c.scenario);
        DateEditWindow w;
        w.start(c.start);
        QTest::keyClick(w.before, Qt::Key_Tab);
        ASSERT_TRUE(w.edit->hasFocus());
        w.type(c.keys);
        QTest::keyClick(QApplication::focusWidget(), c.leave);
        EXPECT_TRUE((c.forward ? w.after : w.before)->hasFocus());
    }
}

TEST(DateEditTyping, TheCalendarOfAClearedEditOpensAtTodaysMonth)
{
    DateEditWindow w;
    for (const QDate &start : {QDate(), kSomeDay}) {
        const QDate shown = start.isValid() ? start : QDate::currentDate();
        SCOPED_TRACE(shown.toString().toStdString());
        w.start(start);
        QTest::mouseClick(w.edit, Qt::LeftButton, {},
                          QPoint(w.edit->width() - 6, w.edit->height() / 2));
        QCalendarWidget *calendar = w.edit->calendarWidget();
        ASSERT_TRUE(calendar->isVisible()) << "the button opens the calendar";
        EXPECT_EQ(calendar->yearShown(), shown.year());
        EXPECT_EQ(calendar->monthShown(), shown.month());
        EXPECT_EQ(calendar->selectedDate(), shown) << "marked, for Enter to pick";
        calendar->window()->close();
        EXPECT_EQ(w.edit->date(), start) << "opening the calendar picks nothing";
    }
}
