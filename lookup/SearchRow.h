#pragma once

// The search row of the operator lookup dialogs: the column list, the operator list, the search
// text and the letter-case choice, and the search condition they make.

#include "forms/SearchCondition.h"

#include <QStringList>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QWidget;

// Whether a lookup offers the search controls or only lists the rows.
enum pgStyle { pgSingle, pgWordSearch };

namespace lookup {

struct SearchRow
{
    // The letter-case buttons in tab order: Minúsculas first (the older dialog) or Maiúsculas.
    enum class RadioOrder { LowerFirst, UpperFirst };

    QComboBox *ComboBox1 = nullptr; // the searchable columns
    QComboBox *ComboBox2 = nullptr; // the operators
    QLineEdit *Word_Search = nullptr;
    QRadioButton *RadioMaiuscula = nullptr; // checked at creation
    QRadioButton *RadioMinuscula = nullptr;
    QRadioButton *RadioIdentico = nullptr;

    // Lays the controls out in `layout` (column list, operator list, text, then the letter-case
    // buttons to the right), as children of `panel`.
    static SearchRow build(QWidget *panel, QBoxLayout *layout, const QStringList &operators,
                           RadioOrder order);

    LetterCase letterCase() const;
    // "WHERE <column> <predicate>" for the column, operator, text and letter case shown.
    QString condition() const;
    // Selects the entry at a 1-based position; a position outside the list selects nothing.
    static void selectPosition(QComboBox *box, int position);
};

// The operator lists, in the order each dialog offers them.
QStringList operatorsContendoFirst(); // "Contendo", "Iniciado", "Finalizado", "=", ...
QStringList operatorsIniciadoFirst(); // "Iniciado", "Finalizado", "Contendo", "=", ...

} // namespace lookup
