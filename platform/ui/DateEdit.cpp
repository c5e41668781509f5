#include "DateEdit.h"
#include "ControlTextLocalizer.h"
#include "DialogServices.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyleOption>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace ui {

namespace {

// "dd/MM/yyyy": the places of the day, the month and the year in the text.
constexpr QChar kBlank = u'_';
constexpr QChar kSeparator = u'/';
constexpr int kLength = 10;
struct Place
{
    int from, to; // [from, to)
};
constexpr Place kPlaces[] = {{0, 2}, {3, 5}, {6, 10}};
const QString kEmpty = QStringLiteral("__/__/____");
constexpr int kFirstYear = 1900;

bool isSeparatorAt(int position)
{
    return position == 2 || position == 5;
}

bool isSeparator(QChar c)
{
    return c == kSeparator || c == u'.' || c == u'-';
}

// The place that holds `position`; the year for the end of the text.
const Place &placeOf(int position)
{
    for (const Place &place : kPlaces)
        if (position < place.to)
            return place;
    return kPlaces[2];
}

QString textOf(const QDate &date)
{
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : kEmpty;
}

// A down arrow for the calendar button, drawn by the style.
QIcon arrowIcon(const QWidget *widget)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOption option;
    option.initFrom(widget);
    option.rect = pixmap.rect();
    widget->style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &option, &painter, widget);
    return QIcon(pixmap);
}

} // namespace

DateEdit::DateEdit(QWidget *parent)
    : QLineEdit(parent), m_today(new QAction(this)), m_clear(new QAction(this)),
      m_popup(new QFrame(this, Qt::Popup)), m_calendar(new QCalendarWidget(m_popup))
{
    setMaxLength(kLength);
    setAttribute(Qt::WA_InputMethodEnabled, false); // keys only, each placed in the mask
    setAcceptDrops(false);
    setDragEnabled(false);
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")) + 44);

    m_today->setObjectName(QStringLiteral("DateEditToday"));
    m_clear->setObjectName(QStringLiteral("DateEditClear"));
    connect(m_today, &QAction::triggered, this, [this] { pick(QDate::currentDate()); });
    connect(m_clear, &QAction::triggered, this, [this] {
        m_popup->hide();
        clear();
    });
    QAction *calendarButton = addAction(arrowIcon(this), QLineEdit::TrailingPosition);
    calendarButton->setObjectName(QStringLiteral("DateEditCalendar"));
    connect(calendarButton, &QAction::triggered, this, &DateEdit::showCalendar);

    // The calendar drop-down, with "today" and "clear" under it.
    m_popup->setObjectName(QStringLiteral("DateEditPopup"));
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_calendar);
    auto *buttons = new QHBoxLayout;
    for (QAction *action : {m_today, m_clear}) {
        auto *button = new QToolButton(m_popup);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateEdit::pick);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateEdit::pick);

    retranslate();
    setDate(QDate::currentDate());
}

bool DateEdit::isNull() const
{
    const QString shown = text();
    for (const Place &place : kPlaces)
        for (int i = place.from; i < place.to; ++i)
            if (i < shown.size() && shown[i] != kBlank)
                return false;
    return true;
}

QDate DateEdit::dateOfText(const QString &text)
{
    if (text.size() != kLength)
        return {};
    int parts[3] = {};
    for (int p = 0; p < 3; ++p) {
        // Digits from the start of the place, blanks after them.
        const QString written = text.mid(kPlaces[p].from, kPlaces[p].to - kPlaces[p].from);
        const qsizetype digits =
            written.indexOf(kBlank) < 0 ? written.size() : written.indexOf(kBlank);
        if (digits == 0 || written.mid(digits).count(kBlank) != written.size() - digits)
            return {};
        for (qsizetype i = 0; i < digits; ++i)
            if (!written[i].isDigit())
                return {};
        parts[p] = written.left(digits).toInt();
        if (p == 2) {
            if (digits == 2)
                parts[p] += 2000;
            else if (digits != 4)
                return {};
        }
    }
    const QDate date(parts[2], parts[1], parts[0]);
    return date.isValid() && date.year() >= kFirstYear ? date : QDate();
}

QDate DateEdit::date() const
{
    return dateOfText(text());
}

void DateEdit::setDate(const QDate &date)
{
    m_typedFrom = -1;
    show(textOf(date.isValid() && date.year() >= kFirstYear ? date : QDate()), 0);
}

void DateEdit::clear()
{
    setDate(QDate());
}

bool DateEdit::checkInput()
{
    endTyping();
    if (!acceptable()) {
        complain();
        return false;
    }
    if (text() != textOf(date()))
        setDate(date()); // shown in full
    return true;
}

void DateEdit::retranslate()
{
    m_today->setText(ControlTextLocalizer::controlText(QStringLiteral("DateEdit.Today")));
    m_clear->setText(ControlTextLocalizer::controlText(QStringLiteral("DateEdit.Clear")));
}

void DateEdit::show(const QString &text, int cursor)
{
    if (text != this->text())
        setText(text);
    setCursorPosition(cursor);
}

void DateEdit::blank(int from, int to)
{
    QString shown = text();
    for (int i = std::max(from, 0); i < std::min(to, kLength); ++i)
        if (!isSeparatorAt(i))
            shown[i] = kBlank;
    show(shown, from);
}

// Typing begins: a selection makes way for it, and it starts at the selection's start.
void DateEdit::startTyping()
{
    int from = cursorPosition();
    if (hasSelectedText()) {
        from = selectionStart();
        blank(from, selectionEnd());
    }
    m_typedFrom = from;
    m_typedUpTo = from;
    m_typed.clear();
    m_passedSeparator = false;
}

// Places one typed character into `shown` at `at`. False when what was typed cannot be part of
// the date from where the typing began: a digit past the end, or a separator after the day and
// month were passed (a whole date typed over the month or the year).
bool DateEdit::place(QString &shown, int &at, QChar c)
{
    if (isSeparator(c)) {
        if (m_passedSeparator) { // the separator the edit has just passed by itself
            m_passedSeparator = false;
            return true;
        }
        if (isSeparatorAt(at)) {
            ++at;
            return true;
        }
        const Place &here = placeOf(at);
        if (&here == &kPlaces[2]) {
            const bool digitsTyped =
                std::any_of(m_typed.cbegin(), m_typed.cend(), [](QChar t) { return t.isDigit(); });
            return m_typedFrom == 0 || !digitsTyped;
        }
        if (at == here.from)
            return true; // nothing to end
        // A short day or month ("1/"): its digits to the right, then on to the next place.
        const QString digits = shown.mid(here.from, at - here.from).remove(kBlank);
        shown.replace(here.from, here.to - here.from,
                      digits.rightJustified(here.to - here.from, u'0'));
        at = here.to + 1;
        return true;
    }
    m_passedSeparator = false;
    while (at < kLength && isSeparatorAt(at))
        ++at;
    if (at >= kLength)
        return false;
    shown[at++] = c;
    if (at < kLength && isSeparatorAt(at)) {
        ++at;
        m_passedSeparator = true;
    }
    return true;
}

// What was typed, laid out as a date of its own from the start.
void DateEdit::layOutFromStart(QString &shown, int &at)
{
    m_typedFrom = 0;
    shown = kEmpty;
    at = 0;
    m_passedSeparator = false;
    for (const QChar c : std::as_const(m_typed))
        if (!place(shown, at, c))
            break;
}

void DateEdit::type(QChar character)
{
    if (m_typedFrom < 0 || hasSelectedText() || cursorPosition() != m_typedUpTo)
        startTyping();
    m_typed += character;
    QString shown = text();
    int at = cursorPosition();
    if (!place(shown, at, character)) {
        if (m_typedFrom > 0)
            layOutFromStart(shown, at);
        else
            DialogServices::instance().beep(); // the mask is full
    }
    show(shown, at);
    m_typedUpTo = at;
}

// The typing ends (the edit is left or its date is asked for). Typing begun inside the date that
// left no date there ("310126" over the month) is the date it stands for on its own, if any.
void DateEdit::endTyping()
{
    if (m_typedFrom > 0 && !acceptable()) {
        QString shown;
        int at = 0;
        layOutFromStart(shown, at);
        if (dateOfText(shown).isValid())
            show(shown, at);
    }
    m_typedFrom = -1;
}

void DateEdit::paste(const QString &pasted)
{
    QString text = pasted.trimmed();
    static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})$)"));
    static const QRegularExpression whole(
        QStringLiteral(R"(^(\d{1,2}[-/.]\d{1,2}[-/.](\d{2}|\d{4})|\d{6}|\d{8})$)"));
    if (const QRegularExpressionMatch m = iso.match(text); m.hasMatch())
        text = m.captured(3) + kSeparator + m.captured(2) + kSeparator + m.captured(1);
    if (whole.match(text).hasMatch())
        selectAll(); // a whole date replaces whatever was there
    m_typedFrom = -1;
    for (const QChar c : std::as_const(text))
        if (c.isDigit() || isSeparator(c))
            type(c);
}

void DateEdit::keyPressEvent(QKeyEvent *event)
{
    const QString before = text();
    if (event->matches(QKeySequence::Paste)) {
        paste(QApplication::clipboard()->text());
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        if (hasSelectedText()) {
            copy();
            blank(selectionStart(), selectionEnd());
        }
        m_typedFrom = -1;
        return;
    }
    if (event->key() == Qt::Key_F4 ||
        ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) &&
         (event->modifiers() & Qt::AltModifier))) {
        showCalendar();
        return;
    }
    const Qt::KeyboardModifiers commands =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!commands && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
        // A digit, or the selection, goes back to blank; the rest stays in its place.
        m_typedFrom = -1;
        if (hasSelectedText()) {
            blank(selectionStart(), selectionEnd());
        } else if (event->key() == Qt::Key_Backspace) {
            int at = cursorPosition();
            while (at > 0 && isSeparatorAt(at - 1))
                --at;
            if (at > 0)
                blank(at - 1, at);
        } else {
            int at = cursorPosition();
            while (at < kLength && isSeparatorAt(at))
                ++at;
            if (at < kLength) {
                blank(at, at + 1);
                setCursorPosition(at);
            }
        }
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !checkInput())
        return;
    const QString typed = event->text();
    if (!commands && typed.size() == 1 && (typed[0].isDigit() || isSeparator(typed[0]))) {
        type(typed[0]);
        return;
    }
    if (!commands && typed.size() == 1 && typed[0].isPrint()) {
        DialogServices::instance().beep(); // no place for it in a date
        return;
    }
    m_typedFrom = -1;
    QLineEdit::keyPressEvent(event);
    if (text() != before) // another way of editing (undo, a word deleted): not in a mask
        show(before, std::min(int(cursorPosition()), kLength));
}

void DateEdit::focusInEvent(QFocusEvent *event)
{
    m_typedFrom = -1;
    m_focusCameWithPress = event->reason() == Qt::MouseFocusReason;
    QLineEdit::focusInEvent(event); // Tab, Shift+Tab and shortcuts select the whole date
}

void DateEdit::focusOutEvent(QFocusEvent *event)
{
    endTyping();
    QLineEdit::focusOutEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason ||
        m_complaining)
        return;
    if (acceptable()) {
        checkInput(); // shown in full
        return;
    }
    // Said once the focus has settled where it went, and the user is brought back.
    QTimer::singleShot(0, this, [this] {
        if (isVisible() && isEnabled() && !hasFocus() && !acceptable() && !m_complaining)
            complain();
    });
}

void DateEdit::mousePressEvent(QMouseEvent *event)
{
    m_typedFrom = -1;
    QLineEdit::mousePressEvent(event);
}

void DateEdit::mouseReleaseEvent(QMouseEvent *event)
{
    QLineEdit::mouseReleaseEvent(event);
    // The click that brings the focus selects the whole date, wherever it landed, as Tab does.
    if (m_focusCameWithPress && event->button() == Qt::LeftButton && !hasSelectedText())
        selectAll();
    m_focusCameWithPress = false;
}

void DateEdit::contextMenuEvent(QContextMenuEvent *event)
{
    retranslate();
    QMenu menu(this);
    menu.addAction(m_today);
    menu.addAction(m_clear);
    menu.exec(event->globalPos());
}

void DateEdit::showCalendar()
{
    retranslate();
    const QDate shown = date();
    const QDate page = shown.isValid() ? shown : QDate::currentDate();
    {
        // Marked as the choice, without the edit taking it unless the user picks it.
        const QSignalBlocker quiet(m_calendar);
        m_calendar->setSelectedDate(page);
        m_calendar->setCurrentPage(page.year(), page.month());
    }
    m_popup->adjustSize();
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + m_popup->height() > area.bottom())
            at.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        at.setX(std::clamp(at.x(), area.left(),
                           std::max(area.left(), area.right() - m_popup->width())));
    }
    m_popup->move(at);
    m_popup->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void DateEdit::pick(const QDate &date)
{
    m_popup->hide();
    setDate(date);
    setFocus(Qt::OtherFocusReason);
    selectAll();
}

void DateEdit::complain()
{
    m_complaining = true;
    showMessage(ControlTextLocalizer::controlText(QStringLiteral("DateEdit.InvalidDate")),
                MessageIcon::Warning, int(MessageButton::Ok), QString(), this);
    setFocus(Qt::OtherFocusReason);
    selectAll();
    m_typedFrom = -1;
    m_complaining = false;
}

} // namespace ui
