#include "TNumEdit.h"

#include "platform/ui/DialogServices.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <charconv>
#include <cmath>
#include <string>

namespace {

constexpr int kPrecision = 20; // significant digits of the formats
// QLineEdit's own spacing between its contents rectangle and the text, in pixels.
constexpr int kHorizontalMarginPx = 2;
constexpr int kVerticalMarginPx = 1;

// Characters of the edit control's key processing, as codes.
constexpr char16_t kCopy = 3;
constexpr char16_t kBackspace = 8;
constexpr char16_t kEnter = 13;
constexpr char16_t kPaste = 22;
constexpr char16_t kCut = 24;
constexpr char16_t kEscape = 27;

// While one control takes the focus back, no control runs its exit checks.
bool s_refocusInProgress = false;

constexpr char16_t kDelete = 127; // what Ctrl+Backspace types

// The character a key press types: control characters for Ctrl+letter, Backspace, Enter and
// Escape, DEL for Ctrl+Backspace; the clipboard keys for Shift+Insert (paste) and Shift+Delete
// (cut); null for keys that type nothing (arrows, Delete, function keys).
QChar typedCharacter(const QKeyEvent *event)
{
    const int key = event->key();
    const auto mods = event->modifiers();
    if ((mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return QChar(char16_t(key - Qt::Key_A + 1));
        if (key == Qt::Key_Backspace)
            return QChar(kDelete);
        return QChar();
    }
    if ((mods & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        if (key == Qt::Key_Insert)
            return QChar(kPaste);
        if (key == Qt::Key_Delete)
            return QChar(kCut);
    }
    switch (key) {
    case Qt::Key_Backspace:
        return QChar(kBackspace);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QChar(kEnter);
    case Qt::Key_Escape:
        return QChar(kEscape);
    default:
        break;
    }
    const QString text = event->text();
    if (text.isEmpty() || text.at(0).unicode() < 32 || text.at(0) == QChar(0x7f))
        return QChar();
    return text.at(0);
}

// Adds 1 to a string of decimal digits; returns false when it overflowed ("99" -> "00").
bool incrementDigits(std::string &digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return true;
        }
        *it = '0';
    }
    return false;
}

} // namespace

TNumEdit::TNumEdit(QWidget *parent) : QLineEdit(parent)
{
    QLineEdit::setAlignment(m_alignment | Qt::AlignVCenter);
}

void TNumEdit::setAlignment(Qt::Alignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    QLineEdit::setAlignment(alignment | Qt::AlignVCenter);
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setDecimals(std::uint8_t decimals)
{
    const Number value = Value();
    m_decimals = decimals;
    setText(formatFixed(value, m_decimals, decimalSeparator()));
    if (hasFocus())
        selectAll();
    update();
}

void TNumEdit::setShowSeparator(bool show)
{
    if (show == m_showSeparator)
        return;
    m_showSeparator = show;
    update();
}

void TNumEdit::setValue(Number value)
{
    setText(formatFixed(value, m_decimals, decimalSeparator()));
    if (hasFocus())
        selectAll();
    update();
}

TNumEdit::Number TNumEdit::parse(const QString &text, QChar decimalSeparator)
{
    std::string digits = "0";
    bool hasSeparator = false;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digits += char(c.unicode());
        } else if (c == decimalSeparator && !hasSeparator) {
            digits += '.';
            hasSeparator = true;
        }
    }
    Number number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits != "0" && text.startsWith(QLatin1Char('-')))
        number = -number;
    return number;
}

QString TNumEdit::formatFixed(Number value, int decimals, QChar decimalSeparator,
                              QChar groupSeparator)
{
    if (!std::isfinite(value))
        value = 0;
    const bool negative = std::signbit(value);
    const Number magnitude = std::fabs(value);

    // The value rounded to the precision, as digits d1 d2 ... d20 and the exponent of d1.
    std::string integer = "0";
    std::string fraction;
    if (magnitude != 0) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                          std::chars_format::scientific, kPrecision - 1);
        const std::string scientific(buffer, result.ptr);
        const auto e = scientific.find('e');
        std::string significant = scientific.substr(0, e);
        significant.erase(1, 1); // the '.'
        const int integerDigits = std::stoi(scientific.substr(e + 1)) + 1;
        if (integerDigits <= 0) {
            fraction = std::string(std::size_t(-integerDigits), '0') + significant;
        } else if (integerDigits >= int(significant.size())) {
            integer = significant + std::string(integerDigits - significant.size(), '0');
        } else {
            integer = significant.substr(0, integerDigits);
            fraction = significant.substr(integerDigits);
        }
    }

    // Round half away from zero to the number of decimals.
    if (int(fraction.size()) > decimals) {
        const bool roundUp = fraction[decimals] >= '5';
        fraction.resize(decimals);
        if (roundUp && !incrementDigits(fraction) && !incrementDigits(integer))
            integer.insert(integer.begin(), '1');
    }
    fraction.resize(std::size_t(decimals), '0');
    const auto firstNonZero = integer.find_first_not_of('0');
    integer = firstNonZero == std::string::npos ? "0" : integer.substr(firstNonZero);

    QString text = QString::fromLatin1(integer);
    if (!groupSeparator.isNull())
        for (qsizetype at = text.size() - 3; at > 0; at -= 3)
            text.insert(at, groupSeparator);
    if (decimals > 0)
        text += decimalSeparator + QString::fromLatin1(fraction);
    const bool zero = integer == "0" && fraction.find_first_not_of('0') == std::string::npos;
    if (negative && !zero)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString TNumEdit::editFormat() const
{
    return formatFixed(Value(), m_decimals, decimalSeparator());
}

QString TNumEdit::displayFormat() const
{
    return formatFixed(Value(), m_decimals, decimalSeparator(),
                       m_showSeparator ? groupSeparator() : QChar());
}

bool TNumEdit::rangeCheckPasses() const
{
    if (m_minValue == 0 && m_maxValue == 0)
        return true;
    const Number value = Value();
    return m_minValue <= value && value <= m_maxValue;
}

QChar TNumEdit::decimalSeparator()
{
    return QLocale().decimalPoint().at(0);
}

QChar TNumEdit::groupSeparator()
{
    const QString separator = QLocale().groupSeparator();
    return separator.isEmpty() ? QChar() : separator.at(0);
}

bool TNumEdit::event(QEvent *event)
{
    // Window shortcuts (Ctrl+letter) win over the edit's own Ctrl keys, except clipboard keys.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QChar typed = typedCharacter(key);
        if (typed.unicode() >= 1 && typed.unicode() <= 26 && typed != QChar(kCopy) &&
            typed != QChar(kPaste) && typed != QChar(kCut) && typed != QChar(kBackspace) &&
            (key->modifiers() & Qt::ControlModifier)) {
            event->ignore();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TNumEdit::focusInEvent(QFocusEvent *event)
{
    // Coming back from another window or a popup is no entry into the control.
    const bool controlChange = !s_refocusInProgress && !m_leftForOtherWindow;
    m_leftForOtherWindow = false;
    if (controlChange)
        setText(editFormat());
    QLineEdit::focusInEvent(event);
    if (controlChange && OnEnter)
        OnEnter(this);
    selectAll();
    m_selectOnPress = event->reason() == Qt::MouseFocusReason;
}

void TNumEdit::focusOutEvent(QFocusEvent *event)
{
    m_selectOnPress = false;
    const bool controlChange = !s_refocusInProgress &&
                               event->reason() != Qt::ActiveWindowFocusReason &&
                               event->reason() != Qt::PopupFocusReason;
    if (!controlChange) {
        m_leftForOtherWindow = !s_refocusInProgress;
        QLineEdit::focusOutEvent(event);
        return;
    }
    if (rangeCheckPasses()) {
        QLineEdit::focusOutEvent(event);
        update();
        if (OnExit)
            OnExit(this);
        return;
    }
    if (OnOutOfRange)
        OnOutOfRange(this);
    else
        beep();
    selectAll();
    s_refocusInProgress = true;
    setFocus(Qt::OtherFocusReason);
    s_refocusInProgress = false;
}

void TNumEdit::mousePressEvent(QMouseEvent *event)
{
    const bool focusCameWithPress = m_selectOnPress;
    m_selectOnPress = false;
    QLineEdit::mousePressEvent(event);
    if (focusCameWithPress && event->button() == Qt::LeftButton)
        selectAll();
}

QRect TNumEdit::textRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect rect = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    rect = rect.marginsRemoved(textMargins());
    return rect.adjusted(kHorizontalMarginPx, kVerticalMarginPx, -kHorizontalMarginPx,
                         -kVerticalMarginPx);
}

void TNumEdit::paintEvent(QPaintEvent *event)
{
    if (hasFocus()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);

    const QString text = displayFormat();
    const QRect rect = textRect();
    const int textWidthPx = fontMetrics().horizontalAdvance(text);
    int leftPx = rect.left();
    if (m_alignment & Qt::AlignRight)
        leftPx = rect.right() - textWidthPx;
    else if (m_alignment & Qt::AlignHCenter)
        leftPx = (rect.left() + rect.right() - textWidthPx) / 2;
    painter.setClipRect(rect);
    painter.setFont(font());
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(QRect(leftPx, rect.top(), textWidthPx + 1, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text);
}

void TNumEdit::beep()
{
    ui::DialogServices::instance().beep();
}

int TNumEdit::caret() const
{
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

bool TNumEdit::wholeTextSelected() const
{
    return hasSelectedText() && selectedText().size() == text().size();
}

bool TNumEdit::fitsVisibleWidth(const QString &candidate) const
{
    // One pixel for the caret, as the edit itself reserves it.
    return fontMetrics().horizontalAdvance(candidate) + 1 <= textRect().width();
}

void TNumEdit::keyPressEvent(QKeyEvent *event)
{
    event->accept();
    if (OnKeyDown) {
        int key = event->key();
        OnKeyDown(this, key, event->modifiers());
        if (key == 0)
            return;
    }
    QChar key = typedCharacter(event);
    if (key.isNull()) {
        // Keys that edit without typing a character would get past the rules: the standard
        // edit's word and line deletions (Ctrl+Delete, ...) are refused.
        if (event->matches(QKeySequence::DeleteEndOfWord) ||
            event->matches(QKeySequence::DeleteStartOfWord) ||
            event->matches(QKeySequence::DeleteEndOfLine) ||
            event->matches(QKeySequence::DeleteCompleteLine)) {
            beep();
            return;
        }
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (OnKeyPress) {
        OnKeyPress(this, key);
        if (key.isNull())
            return;
    }
    if (passCharacter(key))
        standardKeyPress(event, key);
}

void TNumEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The standard edit's menu changes the text past the key rules; this one sends its items
    // through them as the keys Ctrl+X, Ctrl+V and Backspace. No Undo or Redo: the keys cannot
    // reach them either (Ctrl+Z and Ctrl+Y are refused).
    auto item = [](const char *source, QKeySequence::StandardKey key) {
        QString caption = QCoreApplication::translate("QLineEdit", source);
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        if (!shortcut.isEmpty())
            caption += QLatin1Char('\t') + shortcut;
        return caption;
    };
    const bool editable = !isReadOnly();
    QMenu menu(this);
    menu.addAction(item("Cu&t", QKeySequence::Cut), this, [this] { typeKey(QChar(kCut)); })
        ->setEnabled(editable && hasSelectedText());
    menu.addAction(item("&Copy", QKeySequence::Copy), this, [this] { copy(); })
        ->setEnabled(hasSelectedText());
    menu.addAction(item("&Paste", QKeySequence::Paste), this, [this] { typeKey(QChar(kPaste)); })
        ->setEnabled(editable && !QGuiApplication::clipboard()->text().isEmpty());
    menu.addAction(QCoreApplication::translate("QLineEdit", "Delete"), this,
                   [this] { typeKey(QChar(kBackspace)); })
        ->setEnabled(editable && hasSelectedText());
    menu.addSeparator();
    menu.addAction(item("Select All", QKeySequence::SelectAll), this, [this] { selectAll(); })
        ->setEnabled(!text().isEmpty() && !wholeTextSelected());
    menu.exec(event->globalPos());
}

void TNumEdit::typeKey(QChar key)
{
    if (OnKeyPress) {
        OnKeyPress(this, key);
        if (key.isNull())
            return;
    }
    if (!passCharacter(key))
        return;
    switch (key.unicode()) {
    case kCopy:
        copy();
        break;
    case kCut:
        cut();
        break;
    case kBackspace:
        backspace();
        break;
    case kPaste:
        insertFitting(QGuiApplication::clipboard()->text());
        break;
    default:
        insertFitting(QString(key));
    }
}

void TNumEdit::typeText(const QString &text)
{
    for (QChar key : text) {
        if (key.unicode() < 32) // no clipboard or editing keys from text
            beep();
        else
            typeKey(key);
    }
}

void TNumEdit::inputMethodEvent(QInputMethodEvent *event)
{
    // What an input method commits is typed character by character; its composition in
    // progress is not shown, so the text never holds what the rules would refuse.
    event->accept();
    typeText(event->commitString());
}

void TNumEdit::dropEvent(QDropEvent *event)
{
    // Dropped text is typed at the drop point as if keyed in; the drag's source keeps its text.
    if (isReadOnly() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    deselect();
    setCursorPosition(cursorPositionAt(event->position().toPoint()));
    typeText(event->mimeData()->text());
}

bool TNumEdit::passCharacter(QChar &key)
{
    const QChar separator = decimalSeparator();
    // Filter.
    if (key == QLatin1Char(',') || key == QLatin1Char('.'))
        key = separator;
    const char16_t code = key.unicode();
    bool allowed = code == kCopy || code == kBackspace || code == kPaste || code == kCut ||
                   key == separator || key == QLatin1Char('-') ||
                   (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
    // In front of the sign only the sign goes; a lone "-" (zero) has its sign too.
    if (allowed && (Value() < 0 || text().startsWith(QLatin1Char('-'))) && cursorPosition() == 0 &&
        !hasSelectedText())
        allowed = key == QLatin1Char('-');
    if (allowed && key == separator && m_decimals == 0)
        allowed = false;
    if (!allowed) {
        beep();
        return false;
    }

    // The sign toggles, keeping the caret at its place among the digits.
    if (key == QLatin1Char('-') && !wholeTextSelected()) {
        const Number value = Value();
        QString toggled = text();
        if (value > 0)
            toggled.prepend(QLatin1Char('-'));
        else if (value < 0)
            toggled.remove(0, 1);
        else
            return false;
        const int position = cursorPosition() + int(toggled.size() - text().size());
        setText(toggled);
        setCursorPosition(qMax(0, position));
        return false;
    }

    // One decimal separator, with at most Decimals digits behind it.
    if (key == separator && !wholeTextSelected()) {
        const int existing = int(text().indexOf(separator));
        if (existing >= 0) {
            deselect();
            setCursorPosition(existing + 1);
            return false;
        }
        // Typed over a selection, the separator replaces it: the selection goes first, so that
        // the cut counts the digits that stay (cut first, "-12" with its sign selected would
        // keep the sign behind the separator).
        if (hasSelectedText()) {
            const int start = selectionStart();
            setText(QString(text()).remove(start, selectedText().size()));
            setCursorPosition(start);
        }
        const int position = caret();
        if (position + m_decimals < text().size()) {
            setText(text().left(position + m_decimals));
            setCursorPosition(position);
        }
    }

    // The fraction keeps its length: typing inside it pushes the last digit out; at its end
    // only Backspace goes on.
    const int separatorPosition = int(text().indexOf(separator)) + 1; // 1-based, 0 = none
    if (separatorPosition > 0 && !hasSelectedText() && cursorPosition() >= separatorPosition &&
        text().size() - separatorPosition >= m_decimals) {
        if (cursorPosition() < text().size()) {
            const int position = cursorPosition();
            QString shortened = text();
            shortened.chop(1);
            setText(shortened);
            setCursorPosition(position);
        } else if (code != kBackspace) {
            beep();
            return false;
        }
    }
    return true;
}

void TNumEdit::standardKeyPress(QKeyEvent *event, QChar key)
{
    const char16_t code = key.unicode();
    if (code == kCopy || code == kCut || code == kBackspace) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    insertFitting(code == kPaste ? QGuiApplication::clipboard()->text() : QString(key));
}

void TNumEdit::insertFitting(const QString &inserted)
{
    const int start = caret();
    const QString before = text();
    // The edit takes no more than fits in its visible width; it never scrolls sideways.
    QString candidate = before;
    candidate.replace(start, hasSelectedText() ? selectedText().size() : 0, inserted);
    if (fitsVisibleWidth(candidate)) {
        insert(inserted);
        return;
    }
    QString fitting = inserted;
    while (!fitting.isEmpty()) {
        fitting.chop(1);
        candidate = before;
        candidate.replace(start, hasSelectedText() ? selectedText().size() : 0, fitting);
        if (fitsVisibleWidth(candidate))
            break;
    }
    if (!fitting.isEmpty())
        insert(fitting);
}
