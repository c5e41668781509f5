// The numeric edit: parsing, the two text formats, typed keys, focus and range check.
#include "FrameworkTestSupport.h"
#include "forms/TNumEdit.h"
#include "ui/ScriptedServices.h"

#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using frameworktest::BrazilianLocale;

// Readable failure messages for Qt strings.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// One input for the parser and the number it has to give. The values are compared exactly, so
// fractional expectations carry the L suffix: 1.23 as a double, widened to long double, would be a
// different number wherever long double is the wider type.
struct ParseCase
{
    const char *name;
    const char *text;
    long double value;
};

class NumEditParse : public ::testing::TestWithParam<ParseCase>
{
};

// The decimal separator is passed in, so this test needs no locale to be set. The minus counts
// only as the very first character and the separator only once; what does not fit is skipped
// instead of making the text invalid.
TEST_P(NumEditParse, readsDigitsTheFirstSeparatorAndALeadingMinus)
{
    EXPECT_EQ(TNumEdit::parse(QString::fromUtf8(GetParam().text), QLatin1Char(',')),
              GetParam().value);
}

// In "-1.234,5" the minus sets the sign, the dot is passed over, 1234 is the integer part and the
// comma starts the fraction, giving -1234.5. In "1,2,3" the second comma is passed over and 3
// becomes the next fraction digit, 1.23. In " -7" the blank takes the first place, so the minus no
// longer counts. Text without a digit gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, NumEditParse,
                         ::testing::Values(ParseCase{"Grouped", "-1.234,5", -1234.5L},
                                           ParseCase{"MinusInsideIsSkipped", "12-3", 123},
                                           ParseCase{"SecondSeparatorIsSkipped", "1,2,3", 1.23L},
                                           ParseCase{"Empty", "", 0},
                                           ParseCase{"LoneMinus", "-", 0},
                                           ParseCase{"Letters", "abc", 0},
                                           ParseCase{"LettersAndDigits", "abc12", 12},
                                           ParseCase{"MinusNotFirst", " -7", 7},
                                           ParseCase{"LeadingSeparator", "-,5", -0.5L}),
                         [](const auto &info) { return std::string(info.param.name); });

struct FormatCase
{
    const char *name;
    long double value;
    int decimals;
    const char *edit;
    const char *display;
};

class NumEditFormat : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(NumEditFormat, editIsPlainFixedPointDisplayIsGrouped)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(TNumEdit::formatFixed(c.value, c.decimals, ','), QString::fromUtf8(c.edit));
    EXPECT_EQ(TNumEdit::formatFixed(c.value, c.decimals, ',', '.'), QString::fromUtf8(c.display));
}

// The rows fix the order of the work: round first, then decide on sign and grouping. 999.995 to
// two decimals carries into the integer part, and the new fourth digit needs a separator,
// 1.000,00. -0.001 rounds to zero and so loses its minus. 12345678901234567890 lies below 2^64, so
// a long double with a 64-bit mantissa holds its 20 digits exactly; a 53-bit one could not.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumEditFormat,
    ::testing::Values(FormatCase{"TwoDecimals", 1234.5L, 2, "1234,50", "1.234,50"},
                      FormatCase{"NoDecimals", 1234, 0, "1234", "1.234"},
                      FormatCase{"Negative", -1234567.891L, 2, "-1234567,89", "-1.234.567,89"},
                      FormatCase{"RoundsHalfUp", 0.125L, 2, "0,13", "0,13"},
                      FormatCase{"RoundingCarriesIntoInteger", 999.995L, 2, "1000,00", "1.000,00"},
                      FormatCase{"NegativeRoundingToZeroHasNoSign", -0.001L, 2, "0,00", "0,00"},
                      FormatCase{"Zero", 0, 3, "0,000", "0,000"},
                      FormatCase{"TwentySignificantDigits", 12345678901234567890.0L, 0,
                                 "12345678901234567890", "12.345.678.901.234.567.890"},
                      FormatCase{"BeyondPrecisionIsZeroFilled", 1e22L, 0, "10000000000000000000000",
                                 "10.000.000.000.000.000.000.000"}),
    [](const auto &info) { return std::string(info.param.name); });

// How the text reaches the control: a key, an input method's committed text, dropped text, or
// Paste in the control's context menu.
enum class Via { Key, InputMethod, Drop, MenuPaste };

// One typed key (or text from another way in) on a focused control.
struct KeyCase
{
    const char *name;
    int decimals;
    // Stored as it stands, without the typing rules, so a row can start from a lone minus or a
    // signed zero.
    const char *startText;
    // Counts characters from 0, which is in front of the first one, a sign included. Ignored with
    // selectAll; with selectLength it is where the selection starts.
    int caret;
    bool selectAll;
    // Sent only when keyText is empty and via is Key; the other rows put NoKey here.
    Qt::Key key;
    const char *keyText;
    Qt::KeyboardModifiers modifiers;
    const char *text;
    int caretAfter;
    // Stands for exactly one beep, not at least one. In "7a" the 7 goes in and only the a is
    // refused, so one beep is right.
    bool beep;
    // This member and the next have defaults and must stay last, so that the rows for plain keys
    // can end at beep.
    Via via = Via::Key;   // InputMethod and Drop bring keyText
    int selectLength = 0; // from caret, instead of selectAll
};

class NumEditKeys : public ::testing::TestWithParam<KeyCase>
{
protected:
    BrazilianLocale locale;
    ui::ScriptedServices services;
};

TEST_P(NumEditKeys, followTheFilterAndEditRules)
{
    const KeyCase &c = GetParam();
    TNumEdit edit;
    // Wide enough for the row texts: typing stops once the text fills the visible width, which
    // would hide what the row is about.
    edit.setFixedWidth(200);
    // Shown before text and caret are set, because taking the focus rewrites the text in edit
    // format and selects it.
    ASSERT_TRUE(frameworktest::showActive(&edit));
    // Has to come before setText: changing the decimals rewrites the text, and with 2 decimals a
    // start text of "12" would turn into "12,00".
    edit.setDecimals(std::uint8_t(c.decimals));
    edit.setText(QString::fromUtf8(c.startText));
    if (c.selectAll)
        edit.selectAll();
    else if (c.selectLength > 0)
        edit.setSelection(c.caret, c.selectLength);
    else
        edit.setCursorPosition(c.caret);
    QGuiApplication::clipboard()->setText("7a"); // for the keys that paste
    const QString text = QString::fromUtf8(c.keyText);
    if (c.via == Via::InputMethod) {
        QInputMethodEvent composed;
        composed.setCommitString(text);
        QApplication::sendEvent(&edit, &composed);
    } else if (c.via == Via::Drop) { // at the end of the right-aligned text
        // The drag and drop events hold just a pointer to this, so it has to outlive both
        // sendEvent calls.
        QMimeData dragged;
        dragged.setText(text);
        // Three pixels inside the right edge lies behind the last character of right-aligned text,
        // so "a.5" dropped on "12" goes on at the end: the a beeps, the dot becomes the comma, the
        // 5 follows, "12,5".
        const QPoint at(edit.width() - 3, edit.height() / 2);
        const auto actions = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(at, actions, &dragged, Qt::LeftButton, {});
        QApplication::sendEvent(&edit, &enter); // a drop goes to where the drag entered
        QDropEvent drop(at, actions, &dragged, Qt::LeftButton, {});
        QApplication::sendEvent(&edit, &drop);
    } else if (c.via == Via::MenuPaste) {
        // Queued before the menu opens. The checks after sendEvent already need the result of the
        // paste, so the menu has to run its own event loop inside that call, and this timer fires
        // there.
        QTimer::singleShot(0, [] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_TRUE(menu);
            // The captions are Qt's own, in the language of Qt's translations.
            const QString undo = QCoreApplication::translate("QLineEdit", "&Undo");
            const QString paste = QCoreApplication::translate("QLineEdit", "&Paste");
            for (QAction *action : menu->actions()) {
                EXPECT_FALSE(action->text().startsWith(undo)) << "the keys cannot undo either";
                // A prefix is compared because Qt may append the shortcut to the caption behind a
                // tab.
                if (action->text().startsWith(paste))
                    action->trigger();
            }
            // trigger() runs the action but leaves the menu open; without closing it the loop
            // would not end and the test would hang.
            menu->close();
        });
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(5, 5),
                               edit.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&edit, &menu);
    } else if (!text.isEmpty()) { // a character typed by its text
        QTest::keyClicks(&edit, text);
    } else {
        QTest::keyClick(&edit, c.key, c.modifiers);
    }
    EXPECT_EQ(edit.text(), QString::fromUtf8(c.text));
    EXPECT_EQ(edit.cursorPosition(), c.caretAfter);
    EXPECT_EQ(services.beeps(), c.beep ? 1 : 0);
}

constexpr auto None = Qt::NoModifier;
constexpr auto NoKey = Qt::Key_unknown;

// Some rows traced: a 5 typed between 3 and 4 of "12,34" gives "12,354", cut back to two decimals,
// "12,35". Backspace at the same place takes the 3 and the digit behind it as well, leaving "12,".
// A comma after the 1 of "1234" keeps two of the three digits behind it, "1,23". The second minus
// on "-25" removes the sign, and the caret moves from 2 to 1 so that it stays between the same
// digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumEditKeys,
    ::testing::Values(
        KeyCase{"MinusMakesNegative", 2, "25", 1, false, Qt::Key_Minus, "", None, "-25", 2, false},
        KeyCase{"MinusAgainMakesPositive", 2, "-25", 2, false, Qt::Key_Minus, "", None, "25", 1,
                false},
        KeyCase{"MinusAtStartOfNegative", 2, "-25", 0, false, Qt::Key_Minus, "", None, "25", 0,
                false},
        KeyCase{"MinusOnZeroChangesNothing", 2, "0", 1, false, Qt::Key_Minus, "", None, "0", 1,
                false},
        KeyCase{"MinusReplacesWholeSelection", 2, "25", 0, true, Qt::Key_Minus, "", None, "-", 1,
                false},
        KeyCase{"DigitBeforeMinusBeeps", 2, "-25", 0, false, Qt::Key_5, "", None, "-25", 0, true},
        // In front of a sign only the sign goes, also when the value is zero: a digit there
        // would make "5-" (5) of a lone minus and "5-0,00" (50) of a signed zero.
        KeyCase{"DigitBeforeLoneMinusBeeps", 2, "-", 0, false, Qt::Key_5, "", None, "-", 0, true},
        KeyCase{"DigitBeforeSignedZeroBeeps", 2, "-0,00", 0, false, Qt::Key_5, "", None, "-0,00", 0,
                true},
        KeyCase{"BackspaceBeforeMinusBeeps", 2, "-25", 0, false, Qt::Key_Backspace, "", None, "-25",
                0, true},
        KeyCase{"DigitAtEndOfFullFractionBeeps", 2, "12,34", 5, false, Qt::Key_5, "", None, "12,34",
                5, true},
        KeyCase{"DigitInsideFullFractionKeepsItsLength", 2, "12,34", 4, false, Qt::Key_5, "", None,
                "12,35", 5, false},
        KeyCase{"DigitInIntegerPartOfFullFraction", 2, "12,34", 1, false, Qt::Key_9, "", None,
                "192,34", 2, false},
        KeyCase{"BackspaceAtEndOfFullFraction", 2, "12,34", 5, false, Qt::Key_Backspace, "", None,
                "12,3", 4, false},
        KeyCase{"BackspaceInsideFullFractionDropsTheLastDigitToo", 2, "12,34", 4, false,
                Qt::Key_Backspace, "", None, "12,", 3, false},
        KeyCase{"SeparatorCutsToDecimalsBehindCaret", 2, "1234", 1, false, Qt::Key_Comma, "", None,
                "1,23", 2, false},
        KeyCase{"SeparatorJumpsBehindTheExistingOne", 2, "12,34", 1, false, Qt::Key_Comma, "", None,
                "12,34", 3, false},
        KeyCase{"DotTypesTheDecimalSeparator", 2, "12", 2, false, Qt::Key_Period, "", None, "12,",
                3, false},
        KeyCase{"SeparatorReplacesWholeSelection", 2, "12,34", 0, true, Qt::Key_Comma, "", None,
                ",", 1, false},
        // Typed over a selection, the separator replaces it, as any typed character does, and
        // the cut counts the digits that stay: "23" of "1234" selected gives "1,4" (cut first,
        // the selected digits would stay behind the separator, "1,23", and a selected sign too,
        // ",-1").
        KeyCase{"SeparatorOverASelectionCutsWhatStays", 1, "-12", 0, false, Qt::Key_Comma, "", None,
                ",1", 1, false, Via::Key, 1},
        KeyCase{"SeparatorReplacesAPartialSelection", 2, "1234", 1, false, Qt::Key_Comma, "", None,
                "1,4", 2, false, Via::Key, 2},
        KeyCase{"SeparatorBeepsWithoutDecimals", 0, "12", 2, false, Qt::Key_Comma, "", None, "12",
                2, true},
        KeyCase{"DigitReplacesWholeSelection", 2, "12,34", 0, true, Qt::Key_7, "", None, "7", 1,
                false},
        KeyCase{"LetterBeeps", 2, "12", 2, false, Qt::Key_A, "", None, "12", 2, true},
        KeyCase{"BlankBeeps", 2, "12", 2, false, Qt::Key_Space, "", None, "12", 2, true},
        KeyCase{"EnterBeeps", 2, "12", 2, false, Qt::Key_Return, "", None, "12", 2, true},
        KeyCase{"OtherCtrlKeysBeep", 2, "12", 2, false, Qt::Key_A, "", Qt::ControlModifier, "12", 2,
                true},
        KeyCase{"SymbolAboveQuestionMarkBeeps", 2, "12", 2, false, NoKey, "@", None, "12", 2, true},
        KeyCase{"DeleteIsTheStandardEdits", 2, "12,34", 0, false, Qt::Key_Delete, "", None, "2,34",
                0, false},
        // Other ways in follow the same rules or are refused.
        KeyCase{"CtrlBackspaceBeeps", 2, "12,34", 5, false, Qt::Key_Backspace, "",
                Qt::ControlModifier, "12,34", 5, true},
        KeyCase{"CtrlDeleteBeeps", 2, "12,34", 0, false, Qt::Key_Delete, "", Qt::ControlModifier,
                "12,34", 0, true},
        KeyCase{"ShiftInsertPastesAsCtrlV", 2, "12,34", 5, false, Qt::Key_Insert, "",
                Qt::ShiftModifier, "12,34", 5, true},
        KeyCase{"InputMethodTextIsTypedByTheRules", 2, "12", 2, false, NoKey, "7a", None, "127", 3,
                true, Via::InputMethod},
        KeyCase{"MenuPasteIsCtrlV", 2, "12,34", 5, false, NoKey, "", None, "12,34", 5, true,
                Via::MenuPaste},
        KeyCase{"DroppedTextIsTypedByTheRules", 2, "12", 2, false, NoKey, "a.5", None, "12,5", 4,
                true, Via::Drop}),
    [](const auto &info) { return std::string(info.param.name); });

struct NumEditTest : ::testing::Test
{
    BrazilianLocale locale;
    ui::ScriptedServices services;
};

TEST_F(NumEditTest, newControlDefaults)
{
    TNumEdit edit;
    EXPECT_EQ(edit.Alignment(), Qt::AlignRight);
    EXPECT_EQ(edit.Decimals(), 2);
    EXPECT_TRUE(edit.ShowSeparator());
    EXPECT_EQ(edit.Value(), 0);
    EXPECT_EQ(edit.MinValue(), 0);
    EXPECT_EQ(edit.MaxValue(), 0);
}

TEST_F(NumEditTest, settersRewriteTheTextInEditFormat)
{
    TNumEdit edit;
    edit.setValue(1234.5L);
    EXPECT_EQ(edit.text(), "1234,50");
    // Rewrites the text from its value: 1234.5 without decimals rounds up to "1235".
    edit.setDecimals(0);
    EXPECT_EQ(edit.text(), "1235");
    // Kept as given until the next rewrite; reading the value passes over the dot.
    edit.setText("1.234");
    EXPECT_EQ(edit.Value(), 1234);
    EXPECT_EQ(edit.displayFormat(), "1.234");
    edit.setShowSeparator(false);
    EXPECT_EQ(edit.displayFormat(), "1234");
}

TEST_F(NumEditTest, paintsTheDisplayFormatOnlyWhileUnfocused)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *edit = new TNumEdit(&window);
    auto *other = new QLineEdit(&window);
    layout->addWidget(edit);
    layout->addWidget(other);
    edit->setDecimals(0);
    edit->setValue(1234);
    ASSERT_TRUE(frameworktest::showActive(&window));
    other->setFocus();
    // text() does not tell which format is painted, so the test compares pictures that differ in
    // one setting.
    const QImage grouped = edit->grab().toImage();
    edit->setShowSeparator(false);
    const QImage plain = edit->grab().toImage();
    EXPECT_NE(grouped, plain) << "unfocused, the separator setting shows";

    edit->setFocus();
    EXPECT_EQ(edit->text(), "1234");
    const QImage focusedPlain = edit->grab().toImage();
    edit->setShowSeparator(true);
    EXPECT_EQ(edit->grab().toImage(), focusedPlain) << "focused, the text itself shows";
}

// Pasting into the empty control is not filtered as typing is: the letters stay in the text
// without a beep, and parsing passes over them.
TEST_F(NumEditTest, pastedTextIsParsedLeniently)
{
    TNumEdit edit;
    edit.setFixedWidth(200);
    ASSERT_TRUE(frameworktest::showActive(&edit));
    edit.setText(QString());
    QGuiApplication::clipboard()->setText("abc12");
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.text(), "abc12");
    EXPECT_EQ(edit.Value(), 12);
    EXPECT_EQ(services.beeps(), 0);
}

TEST_F(NumEditTest, typingStopsWhenTheTextFillsTheVisibleWidth)
{
    TNumEdit edit;
    edit.setFixedWidth(60);
    ASSERT_TRUE(frameworktest::showActive(&edit));
    edit.setDecimals(0);
    edit.setText(QString());
    // Without decimals no fraction rule can stop the digits, so the width does, and silently: the
    // digits that do not fit bring no beep.
    QTest::keyClicks(&edit, QString(40, QLatin1Char('8')));
    const QString typed = edit.text();
    EXPECT_GT(typed.size(), 0);
    EXPECT_LT(typed.size(), 40);
    EXPECT_LE(edit.fontMetrics().horizontalAdvance(typed), edit.width());
    EXPECT_EQ(services.beeps(), 0);
}

TEST_F(NumEditTest, keyHandlersRunFirstAndMayConsumeTheKey)
{
    TNumEdit edit;
    ASSERT_TRUE(frameworktest::showActive(&edit));
    edit.setText(QString());
    QStringList seen;
    // The key comes by reference, and setting it to 0 consumes it: for the 1 no press is recorded
    // and nothing reaches the text.
    edit.OnKeyDown = [&](QObject *, int &key, Qt::KeyboardModifiers) {
        seen << QStringLiteral("down %1").arg(key);
        if (key == Qt::Key_1)
            key = 0;
    };
    // Runs after OnKeyDown for the same key; a null character consumes it, so the 2 is recorded
    // here but not entered.
    edit.OnKeyPress = [&](QObject *, QChar &key) {
        seen << QStringLiteral("press %1").arg(key);
        if (key == QLatin1Char('2'))
            key = QChar();
    };
    QTest::keyClick(&edit, Qt::Key_1);
    QTest::keyClick(&edit, Qt::Key_2);
    QTest::keyClick(&edit, Qt::Key_3);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), "3");
    EXPECT_EQ(seen, QStringList({"down 49", "down 50", "press 2", "down 51", "press 3",
                                 QStringLiteral("down %1").arg(Qt::Key_Return), "press \r"}));
    EXPECT_EQ(services.beeps(), 1) << "Enter is refused after the handlers ran";
}

// A window with the control under test and a plain edit to move the focus to.
struct NumEditFocus : NumEditTest
{
    // Declared before the two edits, which take its address as parent; as their parent it also
    // deletes them.
    QWidget window;
    TNumEdit *edit = new TNumEdit(&window);
    QLineEdit *other = new QLineEdit(&window);
    int exits = 0;
    int enters = 0;

    NumEditFocus()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->OnExit = [this](QObject *) { ++exits; };
        edit->OnEnter = [this](QObject *) { ++enters; };
    }
};

TEST_F(NumEditFocus, enteringShowsTheEditFormatAllSelected)
{
    ASSERT_TRUE(frameworktest::showActive(&window));
    other->setFocus();
    // Set while the focus is elsewhere, so it stays unformatted until the control is entered:
    // 1234.567 then becomes "1234,57".
    edit->setText("1.234,567");
    // Showing the window may already have put the focus on the control once.
    enters = 0;
    edit->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(edit->text(), "1234,57");
    EXPECT_EQ(edit->selectedText(), "1234,57");
    EXPECT_EQ(enters, 1);
}

TEST_F(NumEditFocus, clickSelectsAllOnlyWhenItBringsTheFocus)
{
    ASSERT_TRUE(frameworktest::showActive(&window));
    edit->setValue(1234);
    other->setFocus();
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, edit->height() / 2));
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), edit->text());
    // The same click on the focused control just places the caret and so drops the selection.
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(5, edit->height() / 2));
    EXPECT_FALSE(edit->hasSelectedText());
}

struct RangeCase
{
    const char *name;
    // Both bounds belong to the range; 0 and 0 switch the check off.
    long double min, max;
    const char *text;
    bool withOutOfRangeHandler;
    bool passes;
};

// NumEditFocus already is a GoogleTest fixture, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class NumEditRange : public NumEditFocus, public ::testing::WithParamInterface<RangeCase>
{
};

TEST_P(NumEditRange, leavingChecksTheRange)
{
    const RangeCase &c = GetParam();
    int outOfRange = 0;
    if (c.withOutOfRangeHandler)
        edit->OnOutOfRange = [&](QObject *sender) {
            EXPECT_EQ(sender, edit);
            ++outOfRange;
        };
    edit->setMinValue(c.min);
    edit->setMaxValue(c.max);
    ASSERT_TRUE(frameworktest::showActive(&window));
    edit->setFocus();
    edit->setText(QString::fromUtf8(c.text));
    other->setFocus();

    if (c.passes) {
        EXPECT_TRUE(other->hasFocus());
        EXPECT_EQ(exits, 1);
        EXPECT_EQ(services.beeps() + outOfRange, 0);
    } else {
        // A refused value takes the focus back with the whole text selected, so the next typing
        // replaces it, and OnExit does not run. The handler takes the place of the beep.
        EXPECT_TRUE(edit->hasFocus());
        EXPECT_EQ(edit->selectedText(), edit->text());
        EXPECT_EQ(exits, 0);
        EXPECT_EQ(services.beeps(), c.withOutOfRangeHandler ? 0 : 1);
        EXPECT_EQ(outOfRange, c.withOutOfRangeHandler ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NumEditRange,
                         ::testing::Values(RangeCase{"AboveBeeps", 1, 10, "11", false, false},
                                           RangeCase{"AboveCallsHandler", 1, 10, "11", true, false},
                                           RangeCase{"BelowBeeps", 1, 10, "0,5", false, false},
                                           RangeCase{"LowerBoundIncluded", 1, 10, "1", false, true},
                                           RangeCase{"UpperBoundIncluded", 1, 10, "10", true, true},
                                           RangeCase{"NoRangeAcceptsAnything", 0, 0, "-99999",
                                                     false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
