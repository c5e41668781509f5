#pragma once

// Keys that a form sees before its focused control: the key preview, and Enter as a
// field-to-field key. The form templates share both.

#include <QChar>
#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;

namespace ui {

// Hands every typed key that goes to `form`'s focused control (or to the form itself when no
// control has the focus) to a handler, before the control sees it. The handler receives the
// key as a character (Enter as code 13, Esc as code 27); clearing it consumes the key. Keys
// without a character (arrows, function keys) are not handed over. Works as an application
// event filter for as long as the object lives.
class KeyPreview : public QObject
{
public:
    using Handler = std::function<void(QChar &key)>;

    KeyPreview(QWidget *form, Handler handler);
    ~KeyPreview() override;
    KeyPreview(const KeyPreview &) = delete;
    KeyPreview &operator=(const KeyPreview &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_form;
    Handler m_handler;
};

inline constexpr char16_t kEnterKey = 13;

// Enter as a field-to-field key; any other key is left alone. By the control that has the
// focus:
//  - an item view (a data grid) or one of its editors: the grid's selected column moves one to
//    the right, from the last visible column back to the first; the grid still gets the key;
//  - a multi-line text editor (QPlainTextEdit, QTextEdit): nothing; the editor gets the key;
//  - any other control: the key is consumed (cleared) and the function returns true: the
//    caller moves the focus to the next control in tab order, as Tab does.
bool enterMovesToNextField(QWidget *focused, QChar &key);

} // namespace ui
