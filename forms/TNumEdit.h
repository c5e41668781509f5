#pragma once

#include <QLineEdit>
#include <cstdint>
#include <functional>

// A single-line edit for one number. Only digits, one decimal separator and a sign can be
// typed; unfocused it paints the number with thousands separators, focused it shows the plain
// fixed-point text for editing; leaving it checks the number against an optional range.
// Separators follow the user's locale (QLocale()). The text is the only state: Value is parsed
// from it on every read.
class TNumEdit : public QLineEdit
{
    Q_OBJECT
public:
    using Number = long double;
    using NotifyEvent = std::function<void(QObject *Sender)>;
    using KeyPressEvent = std::function<void(QObject *Sender, QChar &Key)>;
    using KeyDownEvent =
        std::function<void(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)>;

    explicit TNumEdit(QWidget *parent = nullptr);

    Qt::Alignment Alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment); // left, right or centre
    std::uint8_t Decimals() const { return m_decimals; }
    void setDecimals(std::uint8_t decimals);
    bool ShowSeparator() const { return m_showSeparator; }
    void setShowSeparator(bool show);
    Number MaxValue() const { return m_maxValue; }
    void setMaxValue(Number value) { m_maxValue = value; }
    Number MinValue() const { return m_minValue; }
    void setMinValue(Number value) { m_minValue = value; }
    Number Value() const { return parse(text(), decimalSeparator()); }
    void setValue(Number value);

    // Events. A key-down handler that sets Key to 0 and a key-press handler that clears Key
    // consume the key.
    NotifyEvent OnOutOfRange;
    NotifyEvent OnEnter;
    NotifyEvent OnExit;
    KeyDownEvent OnKeyDown;
    KeyPressEvent OnKeyPress;

    // The text rules, with the decimal separator given.
    static Number parse(const QString &text, QChar decimalSeparator);
    // Fixed point with exactly `decimals` digits, 20 significant digits at most, no grouping.
    static QString formatFixed(Number value, int decimals, QChar decimalSeparator,
                               QChar groupSeparator = QChar());

    QString editFormat() const;    // the text shown while focused
    QString displayFormat() const; // the text painted while unfocused
    bool rangeCheckPasses() const;

    static QChar decimalSeparator();
    static QChar groupSeparator();

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // One typed character through the filter and edit rules; true when it goes on to the
    // standard edit.
    bool passCharacter(QChar &key);
    void beep();
    int caret() const;
    bool wholeTextSelected() const;
    bool fitsVisibleWidth(const QString &text) const;
    QRect textRect() const;
    void standardKeyPress(QKeyEvent *event, QChar key);
    // One character typed other than by a key press (a menu item, an input method, a drop):
    // through OnKeyPress and the rules, then into the standard edit.
    void typeKey(QChar key);
    // Text that comes by other ways than keys (an input method, a drop), typed character by
    // character; control characters are refused.
    void typeText(const QString &text);
    void insertFitting(const QString &inserted); // as much as fits the visible width

    Qt::Alignment m_alignment = Qt::AlignRight;
    std::uint8_t m_decimals = 2;
    Number m_maxValue = 0;
    Number m_minValue = 0;
    bool m_showSeparator = true;
    bool m_selectOnPress = false;      // focus came with this mouse press
    bool m_leftForOtherWindow = false; // focus went to another window or a popup
};
