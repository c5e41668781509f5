// The operator lookups' search row (see SearchRow.h).
#include "lookup/SearchRow.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace lookup {

namespace {

// Minimum widths only: the search text is the one control laid out with a stretch factor, so it
// takes the spare width of a wide dialog.
constexpr int kColumnListWidthPx = 150;
constexpr int kOperatorListWidthPx = 90;
constexpr int kSearchTextWidthPx = 180;

const QStringList &comparisons()
{
    static const QStringList list = {QStringLiteral("="),  QStringLiteral("<"),
                                     QStringLiteral("<="), QStringLiteral(">"),
                                     QStringLiteral(">="), QStringLiteral("<>")};
    return list;
}

QRadioButton *radio(QWidget *panel, const char *name, const QString &caption)
{
    auto *button = new QRadioButton(caption, panel);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

// A preset operator is given by position, so the order matters to callers: position 1 is kContendo
// here but kIniciado in operatorsIniciadoFirst, while "=" is position 4 in both.
QStringList operatorsContendoFirst()
{
    return QStringList{QLatin1String(kContendo), QLatin1String(kIniciado),
                       QLatin1String(kFinalizado)} +
           comparisons();
}

QStringList operatorsIniciadoFirst()
{
    return QStringList{QLatin1String(kIniciado), QLatin1String(kFinalizado),
                       QLatin1String(kContendo)} +
           comparisons();
}

SearchRow SearchRow::build(QWidget *panel, QBoxLayout *layout, const QStringList &operators,
                           RadioOrder order)
{
    SearchRow row;
    row.ComboBox1 = new QComboBox(panel);
    row.ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    row.ComboBox1->setMinimumWidth(kColumnListWidthPx);
    row.ComboBox2 = new QComboBox(panel);
    row.ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    row.ComboBox2->addItems(operators);
    row.ComboBox2->setMinimumWidth(kOperatorListWidthPx);
    row.Word_Search = new QLineEdit(panel);
    row.Word_Search->setObjectName(QStringLiteral("Word_Search"));
    row.Word_Search->setMinimumWidth(kSearchTextWidthPx);
    row.RadioMaiuscula = radio(panel, "RadioMaiuscula", QStringLiteral("&Maiúsculas"));
    row.RadioMinuscula = radio(panel, "RadioMinuscula", QStringLiteral("Mi&núsculas"));
    row.RadioIdentico = radio(panel, "RadioIdentico", QStringLiteral("&Idêntico"));
    // Radio buttons of one parent exclude each other, so from here on exactly one of the three is
    // checked.
    row.RadioMaiuscula->setChecked(true);

    layout->addWidget(row.ComboBox1);
    layout->addWidget(row.ComboBox2);
    layout->addWidget(row.Word_Search, 1);
    // The order changes only the places of the two buttons on screen and in the tab sequence; the
    // checked button is the same for both.
    QRadioButton *first = order == RadioOrder::LowerFirst ? row.RadioMinuscula : row.RadioMaiuscula;
    QRadioButton *second =
        order == RadioOrder::LowerFirst ? row.RadioMaiuscula : row.RadioMinuscula;
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(row.RadioIdentico);
    // Each call puts its second control right after its first, so the chain has to be built from
    // left to right.
    QWidget::setTabOrder(row.ComboBox1, row.ComboBox2);
    QWidget::setTabOrder(row.ComboBox2, row.Word_Search);
    QWidget::setTabOrder(row.Word_Search, first);
    QWidget::setTabOrder(first, second);
    QWidget::setTabOrder(second, row.RadioIdentico);
    return row;
}

LetterCase SearchRow::letterCase() const
{
    if (RadioMaiuscula->isChecked())
        return LetterCase::Upper;
    if (RadioMinuscula->isChecked())
        return LetterCase::Lower;
    // Neither of the other two is checked, which leaves RadioIdentico.
    return LetterCase::AsTyped;
}

QString SearchRow::condition() const
{
    // The texts are read at the moment of the call; a list with nothing selected hands on an empty
    // column or operator.
    return searchCondition(ComboBox1->currentText(), ComboBox2->currentText(), Word_Search->text(),
                           letterCase());
}

void SearchRow::selectPosition(QComboBox *box, int position)
{
    // Position 1 becomes index 0 and, in a list of 9 operators, position 9 becomes index 8; 0 and
    // 10 both give -1, which clears the selection.
    box->setCurrentIndex(position >= 1 && position <= box->count() ? position - 1 : -1);
}

} // namespace lookup
