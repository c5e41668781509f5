#pragma once

// The date entry of the forms: a date without time of day, typed into a mask or picked from a
// calendar.

#include <QDate>
#include <QLineEdit>

class QAction;
class QCalendarWidget;
class QFrame;

namespace ui {

// Masked date entry without time of day: "dd/MM/yyyy" with "_" where nothing is typed yet, a
// calendar drop-down (the arrow at the right, F4 or Alt+Down), and an empty (null) state. The
// context menu and the calendar offer "today" and "clear", captioned by the control-text
// localizer (keys DateEdit.Today and DateEdit.Clear).
//
// The text typed is the date taken, whatever was shown before: entering by Tab or by a click
// selects the whole date, and typing replaces the selection from its start, digit by digit
// over the mask, separators passed or typed ("31012026", "31/01/2026", "1/2/2026", "31/01/26"
// for 2026). Typing that runs past the end of the mask (a whole date typed over the month or
// the year) is laid out again from the start, so a whole date typed or pasted over any
// selection is that date. Nothing typed is ever checked against the month shown before: the
// text is read as a date only as a whole, and a text that is not a date of the calendar
// (31/02/2026, 00/01/2026, 29/02/2027, an incomplete year, a year before 1900) stays as typed.
// Leaving the edit then says so ("Data inválida": the control text DateEdit.InvalidDate) and
// brings the focus back with the text selected; checkInput() does the same for a form that is
// about to use the date.
class DateEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    bool isNull() const;             // nothing typed
    QDate date() const;              // the date the text holds; null while empty or not a date
    void setDate(const QDate &date); // a null date empties the edit
    void clear();                    // empty: date() is null

    // True when the text is empty or a date of the calendar, which is then shown in full
    // ("1/2/26" as "01/02/2026"). Otherwise shows the invalid-date message, takes the focus
    // back with the text selected, and is false.
    bool checkInput();

    QCalendarWidget *calendarWidget() const { return m_calendar; }
    void showCalendar(); // at the date shown, or at today's month when there is none

    QAction *todayAction() const { return m_today; }
    QAction *clearAction() const { return m_clear; }
    void retranslate(); // reads the action captions from the localizer

    // The date a text of the mask stands for: day, month and year each written from the start of
    // its place, a two-digit year in 2000-2099; null when it is none (or is before 1900).
    static QDate dateOfText(const QString &text);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    bool acceptable() const { return isNull() || date().isValid(); }
    void show(const QString &text, int cursor);
    bool place(QString &shown, int &at, QChar c);
    void layOutFromStart(QString &shown, int &at);
    void type(QChar character);
    void endTyping();
    void paste(const QString &text);
    void startTyping();
    void blank(int from, int to); // the digits in [from, to)
    void pick(const QDate &date); // a date chosen in the calendar
    void complain();

    QAction *m_today;
    QAction *m_clear;
    QFrame *m_popup;
    QCalendarWidget *m_calendar;

    // The characters typed since the typing began (at m_typedFrom), and where it stands.
    QString m_typed;
    int m_typedFrom = -1;
    int m_typedUpTo = -1;
    bool m_passedSeparator = false; // the last digit ended a day or month: "/" is passed by
    bool m_focusCameWithPress = false;
    bool m_complaining = false;
};

} // namespace ui
