#include "DateEdit.h"
#include "ControlTextLocalizer.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

namespace ui {

namespace {
// The lowest date stands for "no date" and shows as a blank.
const QDate kNullDate(1752, 9, 14);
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

} // namespace ui
