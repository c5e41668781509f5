#pragma once

// Pop-up menus attached to the controls of a form, with item shortcuts looked up the way the
// lookup dialogs expect: first in the menu of the focused control, then in the menus of the
// controls that enclose it, the form's last. The first enabled item whose shortcut matches runs;
// Enter matches both the main and the keypad key. Keys no menu takes go on to the control.

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;

namespace lookup {

class PopupMenus : public QObject
{
    Q_OBJECT
public:
    explicit PopupMenus(QWidget *form);
    ~PopupMenus() override;

    // The control shows `menu` on a right click, and the menu's shortcuts work while the focus
    // is in the control or in a control it encloses. One menu may serve several controls.
    void attach(QWidget *control, QMenu *menu);
    QMenu *menuOf(QWidget *control) const;

    // Runs the item the key combination selects for the focused control; false when no enabled
    // item matches.
    bool dispatch(QWidget *focused, QKeyCombination key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_form;
    QHash<QWidget *, QPointer<QMenu>> m_menus;
};

// Adds an item with an object name, a caption and a shortcut shown beside the caption.
QAction *addMenuItem(QMenu *menu, const QString &objectName, const QString &caption,
                     const QKeySequence &shortcut);

} // namespace lookup
