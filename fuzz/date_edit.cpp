// Fuzz target: the date edit's typing. A run is a sequence of key presses (digits, separators,
// other characters, editing and selection keys, Ctrl keys), clipboard texts, selections, dates set
// by code and the focus leaving and coming back. Nothing may crash; the text always keeps the
// mask ("dd/MM/yyyy", "_" where nothing is typed); and a date the edit holds is the date its
// text shows, of the years the edit takes.
#include "FuzzEdits.h"
#include "FuzzInput.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/ScriptedServices.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>

namespace {

using fuzz::Key;
using fuzz::press;

// Digits first, so that a seed types digit d as key index d.
const Key kKeys[] = {
    {Qt::Key_0, {}, "0"},
    {Qt::Key_1, {}, "1"},
    {Qt::Key_2, {}, "2"},
    {Qt::Key_3, {}, "3"},
    {Qt::Key_4, {}, "4"},
    {Qt::Key_5, {}, "5"},
    {Qt::Key_6, {}, "6"},
    {Qt::Key_7, {}, "7"},
    {Qt::Key_8, {}, "8"},
    {Qt::Key_9, {}, "9"},
    {Qt::Key_Slash, {}, "/"},
    {Qt::Key_Period, {}, "."},
    {Qt::Key_Minus, {}, "-"},
    {Qt::Key_A, {}, "a"},
    {Qt::Key_Backspace, {}, "\b"},
    {Qt::Key_Delete, {}, ""},
    {Qt::Key_Left, {}, ""},
    {Qt::Key_Right, {}, ""},
    {Qt::Key_Home, {}, ""},
    {Qt::Key_End, {}, ""},
    {Qt::Key_Left, Qt::ShiftModifier, ""},
    {Qt::Key_Right, Qt::ShiftModifier, ""},
    {Qt::Key_Home, Qt::ShiftModifier, ""},
    {Qt::Key_End, Qt::ShiftModifier, ""},
    {Qt::Key_Return, {}, "\r"},
    {Qt::Key_A, Qt::ControlModifier, "\x01"},
    {Qt::Key_C, Qt::ControlModifier, "\x03"},
    {Qt::Key_X, Qt::ControlModifier, "\x18"},
    {Qt::Key_V, Qt::ControlModifier, "\x16"},
    {Qt::Key_Z, Qt::ControlModifier, "\x1a"},
    {Qt::Key_Insert, Qt::ShiftModifier, ""},
    {Qt::Key_Backspace, Qt::ControlModifier, ""},
};

using Window = fuzz::EditWindow<ui::DateEdit>;

// The mask: day, month and year places hold digits or "_", the separators stay.
bool keepsTheMask(const QString &text)
{
    if (text.size() != 10)
        return false;
    for (int i = 0; i < 10; ++i) {
        const QChar c = text.at(i);
        if (i == 2 || i == 5 ? c != u'/' : !(c == u'_' || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_date_edit";
    static char *argv[] = {name, nullptr};
    // Never destroyed: it must outlive every static object that may still use Qt at exit.
    static auto *application = new QApplication(argc, argv);
    (void)application;
    static ui::ScriptedServices services; // messages answered, beeps recorded
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    Window w;
    ui::DateEdit &edit = *w.edit;
    edit.setDate(QDate(2026, 2, 15));
    edit.setFocus(Qt::TabFocusReason);
    edit.selectAll();
    QApplication::clipboard()->clear();

    for (int step = 0; step < 200 && !input.empty(); ++step) {
        switch (input.pick(6)) {
        case 0:
        case 1:
        case 2:
            press(&edit, kKeys[input.pick(std::size(kKeys))]);
            break;
        case 3:
            QApplication::clipboard()->setText(input.shortText());
            break;
        case 4: {
            const int start = int(input.pick(12));
            edit.setSelection(start, int(input.pick(12)));
            break;
        }
        default:
            if (input.flag()) {
                // Leaving (said at once when the text is no date) and coming back.
                w.other->setFocus(Qt::TabFocusReason);
                QApplication::processEvents();
                edit.setFocus(Qt::TabFocusReason);
            } else {
                const QDate date = QDate(1, 1, 1).addDays(input.raw<uint32_t>() % 3652059);
                edit.setDate(input.flag() ? date : QDate());
            }
            break;
        }
        if (!keepsTheMask(edit.text()))
            fuzz::fail("the text lost the mask", edit.text());
        const QDate date = edit.date();
        if (date.isValid() &&
            (date.year() < 1900 || date.year() > 9999 ||
             ui::DateEdit::dateOfText(date.toString(QStringLiteral("dd/MM/yyyy"))) != date))
            fuzz::fail("a date the text does not show", edit.text());
        if (date.isValid() && edit.isNull())
            fuzz::fail("empty and a date at once", edit.text());
    }
    edit.checkInput();
    QApplication::processEvents();
    w.window.grab();
    return 0;
}
