#pragma once

// What the fuzz targets of edits share: a key pressed and released as the keyboard would, and a
// window holding the edit and another field for the focus to go to.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

namespace fuzz {

struct Key
{
    int key;
    Qt::KeyboardModifiers modifiers;
    const char *text;
};

inline void press(QWidget *target, const Key &key)
{
    const QString text = QString::fromLatin1(key.text);
    QKeyEvent down(QEvent::KeyPress, key.key, key.modifiers, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key.key, key.modifiers, text);
    QApplication::sendEvent(target, &up);
}

template <class Edit> struct EditWindow
{
    QWidget window;
    Edit *edit = new Edit;
    QLineEdit *other = new QLineEdit; // where the focus goes when it leaves the edit
    EditWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
    }
};

} // namespace fuzz
