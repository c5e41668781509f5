#pragma once

// The date entry of the forms: a date without time of day, typed or picked from a calendar.

#include <QDateEdit>

class QAction;

namespace ui {

// Masked date entry without time of day: "dd/MM/yyyy", a calendar drop-down, and an empty
// (null) state. The context menu offers "today" and "clear", captioned by the control-text
// localizer (keys DateEdit.Today and DateEdit.Clear).
//
// Typing as in a masked field: the click that brings the focus, like Tab, selects the day, so
// "01/01/2026" typed from there is the 1st of January 2026 (the separators may be typed or
// left out); typing into the empty control starts from today's date. Tab and Shift+Tab leave
// the control at once rather than walking its day, month and year. The calendar of an empty
// control opens at today's month.
class DateEdit : public QDateEdit
{
    Q_OBJECT
public:
    explicit DateEdit(QWidget *parent = nullptr);

    bool isNull() const;
    void clear() override;           // empty: date() is null
    QDate date() const;              // null while empty
    void setDate(const QDate &date); // a null date empties the control

    QAction *todayAction() const { return m_today; }
    QAction *clearAction() const { return m_clear; }
    void retranslate(); // reads the action captions from the localizer

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void selectDay();

    QAction *m_today;
    QAction *m_clear;
    bool m_focusCameWithPress = false;
    bool m_selectDayOnRelease = false;
};

} // namespace ui
