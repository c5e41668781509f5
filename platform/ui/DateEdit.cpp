#include "DateEdit.h"
#include "ControlTextLocalizer.h"

#include <QAction>
#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace ui {

namespace {
// The lowest date stands for "no date" and shows as a blank.
const QDate kNullDate(1752, 9, 14);
const QChar kSeparator = QLatin1Char('/');
} // namespace

DateEdit::DateEdit(QWidget *parent)
    : QDateEdit(parent), m_today(new QAction(this)), m_clear(new QAction(this))
{
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    setCalendarPopup(true);
    setMinimumDate(kNullDate);
    setSpecialValueText(QStringLiteral(" "));
    m_today->setObjectName(QStringLiteral("DateEditToday"));
    m_clear->setObjectName(QStringLiteral("DateEditClear"));
    connect(m_today, &QAction::triggered, this, [this] { setDate(QDate::currentDate()); });
    connect(m_clear, &QAction::triggered, this, &DateEdit::clear);
    retranslate();
    QDateEdit::setDate(QDate::currentDate());
    calendarWidget()->installEventFilter(this); // to see the calendar open
    lineEdit()->installEventFilter(this);       // to see the click that brings the focus
}

bool DateEdit::isNull() const
{
    return QDateEdit::date() == kNullDate;
}

void DateEdit::clear()
{
    QDateEdit::setDate(kNullDate);
}

QDate DateEdit::date() const
{
    return isNull() ? QDate() : QDateEdit::date();
}

void DateEdit::setDate(const QDate &date)
{
    if (date.isValid())
        QDateEdit::setDate(date);
    else
        clear();
}

void DateEdit::retranslate()
{
    m_today->setText(ControlTextLocalizer::controlText(QStringLiteral("DateEdit.Today")));
    m_clear->setText(ControlTextLocalizer::controlText(QStringLiteral("DateEdit.Clear")));
}

void DateEdit::contextMenuEvent(QContextMenuEvent *event)
{
    retranslate();
    QMenu menu(this);
    menu.addAction(m_today);
    menu.addAction(m_clear);
    menu.exec(event->globalPos());
}

void DateEdit::selectDay()
{
    setCurrentSection(DaySection);
    setSelectedSection(DaySection);
}

void DateEdit::focusInEvent(QFocusEvent *event)
{
    m_focusCameWithPress = event->reason() == Qt::MouseFocusReason;
    QDateEdit::focusInEvent(event);
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    const bool digit = typed.size() == 1 && typed[0].isDigit();
    const bool separator = typed == kSeparator;
    if ((digit || separator) && isNull()) {
        // The empty control shows a blank that takes no typing: start from today's date.
        QDateEdit::setDate(QDate::currentDate());
        selectDay();
        if (separator)
            return;
    } else if (separator) {
        // Right after a complete day or month the control has already moved on to the next
        // part; the separator typed there is the one it has passed.
        const QLineEdit *line = lineEdit();
        const int at = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        event->accept();
        if (at > 0 && line->text().at(at - 1) == kSeparator)
            return;
        // Typed after a short day or month ("1/2/2026"): on to the next part.
        if (currentSectionIndex() + 1 < sectionCount()) {
            setCurrentSectionIndex(currentSectionIndex() + 1);
            setSelectedSection(currentSection());
        }
        return;
    }
    QDateEdit::keyPressEvent(event);
}

bool DateEdit::focusNextPrevChild(bool next)
{
    // Tab leaves the control rather than moving between day, month and year.
    return QWidget::focusNextPrevChild(next);
}

bool DateEdit::eventFilter(QObject *watched, QEvent *event)
{
    // The click that enters the control starts the typing at the day, wherever it landed in the
    // text (a click on the calendar button lands elsewhere). Done on the release, once the press
    // has placed the caret.
    if (watched == lineEdit()) {
        if (event->type() == QEvent::MouseButtonPress) {
            m_selectDayOnRelease = m_focusCameWithPress &&
                                   static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
            m_focusCameWithPress = false;
        } else if (event->type() == QEvent::MouseButtonRelease && m_selectDayOnRelease) {
            m_selectDayOnRelease = false;
            selectDay();
        }
    }
    // The calendar of an empty control opens at today's month, not at the blank's own date.
    if (event->type() == QEvent::Show && isNull())
        if (auto *calendar = qobject_cast<QCalendarWidget *>(watched)) {
            const QDate today = QDate::currentDate();
            // Marked as the choice, without the edit taking it unless the user picks it.
            const QSignalBlocker quiet(calendar);
            calendar->setSelectedDate(today);
            calendar->setCurrentPage(today.year(), today.month());
        }
    return QDateEdit::eventFilter(watched, event);
}

} // namespace ui
