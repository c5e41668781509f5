// Fuzz target: the numeric edit's key handling. A run is a sequence of key presses (typed
// characters, editing keys, Ctrl keys, the sign, the separator), clipboard texts, focus changes
// and property changes, under the C or the Brazilian locale. Nothing may crash; as long as
// nothing was pasted, the text holds only what can be typed: an optional leading minus, digits
// and one decimal separator with at most Decimals digits behind it.
#include "FuzzEdits.h"
#include "FuzzInput.h"
#include "forms/TNumEdit.h"
#include "platform/ui/ScriptedServices.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <cmath>

namespace {

using fuzz::Key;
using fuzz::press;

const Key kKeys[] = {
    {Qt::Key_0, {}, "0"},
    {Qt::Key_1, {}, "1"},
    {Qt::Key_5, {}, "5"},
    {Qt::Key_9, {}, "9"},
    {Qt::Key_Period, {}, "."},
    {Qt::Key_Comma, {}, ","},
    {Qt::Key_Minus, {}, "-"},
    {Qt::Key_Plus, {}, "+"},
    {Qt::Key_E, {}, "e"},
    {Qt::Key_Space, {}, " "},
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
    {Qt::Key_Escape, {}, "\x1b"},
    {Qt::Key_A, Qt::ControlModifier, "\x01"},
    {Qt::Key_C, Qt::ControlModifier, "\x03"},
    {Qt::Key_X, Qt::ControlModifier, "\x18"},
    {Qt::Key_V, Qt::ControlModifier, "\x16"},
    {Qt::Key_Z, Qt::ControlModifier, "\x1a"},
    {Qt::Key_Y, Qt::ControlModifier, "\x19"},
    {Qt::Key_Insert, Qt::ShiftModifier, ""},
};

using Window = fuzz::EditWindow<TNumEdit>;

// The text as typing alone can leave it.
bool typable(const QString &text, QChar separator, int decimals)
{
    int at = text.startsWith(u'-') ? 1 : 0;
    int separatorAt = -1;
    for (; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c == separator && separatorAt < 0)
            separatorAt = at;
        else if (!c.isDigit() || c.unicode() > 127)
            return false;
    }
    return separatorAt < 0 || text.size() - separatorAt - 1 <= decimals;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_num_edit";
    static char *argv[] = {name, nullptr};
    // Never destroyed: it must outlive every static object that may still use Qt at exit.
    static auto *application = new QApplication(argc, argv);
    (void)application;
    static ui::ScriptedServices services; // beeps are recorded, never sounded
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    QLocale::setDefault(input.flag() ? QLocale(QLocale::Portuguese, QLocale::Brazil)
                                     : QLocale::c());
    Window w;
    TNumEdit &edit = *w.edit;
    edit.setDecimals(input.pick(6));
    edit.setValue(0);
    edit.setFocus(Qt::OtherFocusReason);
    QApplication::clipboard()->clear();
    bool pasted = false;

    for (int step = 0; step < 200 && !input.empty(); ++step) {
        switch (input.pick(8)) {
        case 0:
        case 1:
        case 2: {
            const Key &key = kKeys[input.pick(std::size(kKeys))];
            pasted = pasted || key.key == Qt::Key_V || key.key == Qt::Key_Insert ||
                     key.key == Qt::Key_Z || key.key == Qt::Key_Y;
            press(&edit, key);
            break;
        }
        case 3:
            QApplication::clipboard()->setText(input.shortText());
            break;
        case 4:
            edit.setDecimals(input.byte());
            break;
        case 5:
            edit.setValue(TNumEdit::Number(input.raw<double>()));
            break;
        case 6: {
            const double a = input.raw<float>();
            const double b = input.raw<float>();
            edit.setMinValue(std::fmin(a, b));
            edit.setMaxValue(std::fmax(a, b));
            break;
        }
        default: {
            // Focus leaves (the range check may take it back) and comes back, or a click.
            if (input.flag()) {
                w.other->setFocus(Qt::TabFocusReason);
                edit.setFocus(Qt::TabFocusReason);
            } else {
                const QPointF at(input.pick(200), 5);
                QMouseEvent click(QEvent::MouseButtonPress, at, edit.mapToGlobal(at),
                                  Qt::LeftButton, Qt::LeftButton, {});
                QApplication::sendEvent(&edit, &click);
            }
            break;
        }
        }
        if (!std::isfinite(edit.Value())) // an extended value, as the edit keeps it
            fuzz::fail("a value that is not finite", edit.text());
        if (!pasted && !typable(edit.text(), TNumEdit::decimalSeparator(), edit.Decimals()))
            fuzz::fail(
                "typing left a text that cannot be typed",
                QStringLiteral("\"%1\" with %2 decimals").arg(edit.text()).arg(edit.Decimals()));
    }
    edit.displayFormat();
    w.window.grab(); // paints the edit unfocused too
    return 0;
}
