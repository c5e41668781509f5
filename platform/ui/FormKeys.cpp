// The key preview of forms and the Enter rule shared by the form templates.
#include "FormKeys.h"

#include "DataGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTextEdit>

namespace ui {

namespace {

// The item view that a focused widget belongs to (the view itself or one of its editors).
QAbstractItemView *itemViewOf(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<QAbstractItemView *>(w))
            return view;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

bool isMultiLineEditor(QWidget *widget)
{
    return qobject_cast<QPlainTextEdit *>(widget) || qobject_cast<QTextEdit *>(widget);
}

// The visible column after `column`, wrapping from the last to the first; -1 when none is.
int nextVisibleColumn(const QAbstractItemView *view, int column, int columns)
{
    const auto *table = qobject_cast<const QTableView *>(view);
    for (int step = 0; step < columns; ++step) {
        column = (column + 1) % columns;
        if (!table || !table->isColumnHidden(column))
            return column;
    }
    return -1;
}

void selectNextColumn(QAbstractItemView *view)
{
    QAbstractItemModel *model = view->model();
    if (!model)
        return;
    const QModelIndex root = view->rootIndex();
    const int columns = model->columnCount(root);
    if (columns == 0)
        return;
    if (auto *grid = qobject_cast<DataGrid *>(view)) {
        const int next = nextVisibleColumn(view, grid->selectedColumn(), columns);
        if (next >= 0)
            grid->setSelectedColumn(next);
        return;
    }
    if (model->rowCount(root) == 0)
        return;
    const QModelIndex current = view->currentIndex();
    const int next = nextVisibleColumn(view, current.isValid() ? current.column() : -1, columns);
    if (next >= 0)
        view->setCurrentIndex(model->index(current.isValid() ? current.row() : 0, next, root));
}

} // namespace

KeyPreview::KeyPreview(QWidget *form, Handler handler) : m_form(form), m_handler(std::move(handler))
{
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType() || !m_form)
        return false;
    // The key as it reaches the focused control of the form, before the control sees it (not
    // again while it propagates to the parents).
    QWidget *focused = m_form->focusWidget();
    if (watched != (focused ? focused : m_form.data()))
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    QChar key;
    if (keyEvent->key() == Qt::Key_Return || keyEvent->key() == Qt::Key_Enter)
        key = QChar(kEnterKey);
    else if (!keyEvent->text().isEmpty())
        key = keyEvent->text().at(0);
    else
        return false;
    m_handler(key);
    return key.isNull();
}

bool enterMovesToNextField(QWidget *focused, QChar &key)
{
    if (key != QChar(kEnterKey))
        return false;
    if (QAbstractItemView *view = itemViewOf(focused)) {
        selectNextColumn(view);
        return false;
    }
    if (isMultiLineEditor(focused))
        return false;
    key = QChar();
    return true;
}

} // namespace ui
