// The Qt message boxes of the dialog services on the offscreen platform, also at a scale
// factor of 2 (the test "ui_scale2"): a box is never too narrow for its title.
#include "platform/ui/DialogServices.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Shows a box through the services in force (Qt's) and measures it while it is up.
struct Shown
{
    QString title;
    int width = 0;
    ui::MessageButton answer = ui::MessageButton::Cancel;
};

Shown show(const QString &text, ui::MessageIcon icon, const QString &title = QString())
{
    Shown shown;
    QTimer::singleShot(0, [&shown] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        shown.title = box->windowTitle();
        shown.width = box->width();
        box->buttons().constFirst()->click();
    });
    shown.answer = ui::showMessage(text, icon, int(ui::MessageButton::Ok), title);
    return shown;
}

// Narrow boxes with titles longer than their text: each box is as wide as its title needs in
// the desktop's title font, with the window's icon and buttons beside it, and no less than Qt
// makes it for its text.
TEST(MessageBoxes, NeverCutTheirTitle)
{
    const struct
    {
        const char *text;
        ui::MessageIcon icon;
        const char *title; // empty: the icon's standard caption
    } cases[] = {
        {"Data inválida", ui::MessageIcon::Warning, ""},
        {"OK", ui::MessageIcon::Information, ""},
        {"?", ui::MessageIcon::Question, ""},
        {"Exportação concluída!", ui::MessageIcon::Question, ".:: Processo Concluído ::."},
        {"x", ui::MessageIcon::Error, "Mapa Demonstrativo Procedência  com Peso Morto de Bovinos"},
    };
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    // A title longer than the screen is wide gets a box as wide as the screen.
    const int screen = QGuiApplication::primaryScreen()->availableGeometry().width();
    for (const auto &c : cases) {
        const Shown shown = show(QString::fromUtf8(c.text), c.icon, QString::fromUtf8(c.title));
        SCOPED_TRACE(shown.title.toStdString());
        EXPECT_EQ(shown.answer, ui::MessageButton::Ok);
        EXPECT_GE(shown.width, std::min(ui::titleBarWidth(shown.title), screen));
        // The title's own width and the title bar's icon and three buttons, each at least as
        // wide as a line of the title font.
        EXPECT_GE(shown.width,
                  std::min(metrics.horizontalAdvance(shown.title) + 4 * metrics.height(), screen))
            << "scale factor " << qgetenv("QT_SCALE_FACTOR").constData();
        EXPECT_LE(shown.width, screen);
    }
}

} // namespace
