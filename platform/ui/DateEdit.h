#pragma once

#include <QDateEdit>

class QAction;

namespace ui {

// Masked date entry without time of day: "dd/MM/yyyy", a calendar drop-down, and an empty
// (null) state. The context menu offers "today" and "clear", captioned by the control-text
// localizer (keys DateEdit.Today and DateEdit.Clear).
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

private:
    QAction *m_today;
    QAction *m_clear;
};

} // namespace ui
