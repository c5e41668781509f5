// Pop-up menus of the lookup dialogs and their shortcut precedence (see PopupMenus.h).
#include "lookup/PopupMenus.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

namespace lookup {

namespace {

// Keypad Enter counts as Enter; the keypad flag is no part of a shortcut.
QKeyCombination normalised(QKeyCombination key)
{
    Qt::Key k = key.key();
    if (k == Qt::Key_Enter)
        k = Qt::Key_Return;
    return QKeyCombination(key.keyboardModifiers() & ~Qt::KeypadModifier, k);
}

QAction *findItem(QMenu *menu, QKeyCombination key)
{
    for (QAction *action : menu->actions()) {
        if (QMenu *sub = action->menu()) {
            if (QAction *found = findItem(sub, key))
                return found;
            continue;
        }
        if (action->isSeparator() || !action->isEnabled() || action->shortcut().isEmpty())
            continue;
        if (normalised(action->shortcut()[0]) == key)
            return action;
    }
    return nullptr;
}

} // namespace

PopupMenus::PopupMenus(QWidget *form) : QObject(form), m_form(form)
{
    qApp->installEventFilter(this);
}

PopupMenus::~PopupMenus()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void PopupMenus::attach(QWidget *control, QMenu *menu)
{
    m_menus.insert(control, menu);
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(control, &QWidget::customContextMenuRequested, menu, [control, menu](QPoint pos) {
        // Item views report positions on their viewport.
        QWidget *origin = control;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(control))
            origin = area->viewport();
        menu->popup(origin->mapToGlobal(pos));
    });
}

QMenu *PopupMenus::menuOf(QWidget *control) const
{
    return m_menus.value(control);
}

bool PopupMenus::dispatch(QWidget *focused, QKeyCombination key)
{
    key = normalised(key);
    for (QWidget *w = focused; w; w = w->parentWidget()) {
        if (QMenu *menu = m_menus.value(w)) {
            if (QAction *item = findItem(menu, key)) {
                item->trigger();
                return true;
            }
        }
        if (w == m_form)
            break;
    }
    return false;
}

bool PopupMenus::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // Each key reaches the focused control first; only that delivery counts.
    if (widget != QApplication::focusWidget() || widget->window() != m_form)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    return dispatch(widget, key->keyCombination());
}

QAction *addMenuItem(QMenu *menu, const QString &objectName, const QString &caption,
                     const QKeySequence &shortcut)
{
    auto *action = new QAction(caption, menu);
    action->setObjectName(objectName);
    action->setShortcut(shortcut);
    // Shown beside the caption; pressed keys reach the item through PopupMenus, never through
    // Qt's own shortcut map, where two menus with Enter would cancel each other out.
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setShortcutVisibleInContextMenu(true);
    menu->addAction(action);
    return action;
}

} // namespace lookup
