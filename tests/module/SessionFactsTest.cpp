// The session facts of U_ZORVA, on the host's session adopted by DBSync.
#include "ModuleFixture.h"
#include "platform/dbe/DateText.h"

#include "data/DataModule_Library.h"
#include "data/ModuleGlobals.h"
#include "data/U_ZORVA.h"
#include "module/Module.h"
#include "platform/dbe/sqlite/SqliteExtension.h"

#include <QBuffer>
#include <QImage>

using namespace moduletest;

namespace {

// The picture's size is the only thing that tells one logo from another in the cases below, so
// each logo needs its own width and height.
QByteArray bitmapFile(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

class SessionFactsTest : public ModuleFixture
{
protected:
    void SetUp() override
    {
        ModuleFixture::SetUp();
        openHost(/*company*/ 1);
        // The handle comes from hostSession, so openHost has to run first.
        module::DBSync(hostSession->handle());
    }

    // Left out, logo is an invalid QVariant bound to LOGOTIPO; the "no logo" case depends on such
    // a row.
    void addCompany(int code, const QString &name, const QVariant &logo = QVariant())
    {
        hostExec("INSERT INTO ZORVA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, LOGOTIPO) "
                 "VALUES (:code, :name, :logo)",
                 {{"code", code}, {"name", name}, {"logo", logo}});
    }
};

// Only a to z are raised: "são" becomes "SãO", its ã untouched. A code without a row gives an
// empty string, while zero and negative codes give "<Todas>".
TEST_F(SessionFactsTest, CompanyNameHasOnlyAToZInCapitals)
{
    addCompany(901, QStringLiteral("frigorífico são joão ltda"));
    struct Case
    {
        const char *name;
        double code;
        QString expected;
    } const cases[] = {
        {"accented letters keep their case", 901, QStringLiteral("FRIGORíFICO SãO JOãO LTDA")},
        {"no such company", 999, QString()},
        {"zero is every company", 0, QStringLiteral("<Todas>")},
        {"negative is every company", -3, QStringLiteral("<Todas>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetNomeEmpresa(c.code), c.expected);
    }
}

TEST_F(SessionFactsTest, EveryCompanyNeedsNoConnection)
{
    DataModule_Library->Database1->close();
    // The folder "missing" does not exist, so opening again must fail. Code 0 has to be answered
    // without the database, and the throw for code 1 shows that the connection really is unusable.
    DataModule_Library->Database1->setParams({"SERVER NAME=" + dir.filePath("missing/none.db")});
    EXPECT_EQ(GetNomeEmpresa(0), QStringLiteral("<Todas>"));
    EXPECT_THROW(GetNomeEmpresa(1), std::exception);
}

TEST_F(SessionFactsTest, LogoOfTheCurrentCompanyOrNone)
{
    addCompany(901, "A", bitmapFile(3, 2));
    addCompany(902, "B");
    addCompany(903, "C", QByteArray("\x89PNG not a bitmap"));
    addCompany(904, "D", bitmapFile(5, 4));
    struct Case
    {
        const char *name;
        double company;
        QSize size; // empty: no logo
    } const cases[] = {
        {"bitmap", 901, QSize(3, 2)},
        {"no logo", 902, QSize()},
        {"not a bitmap", 903, QSize()},
        {"another bitmap", 904, QSize(5, 4)},
        {"the first bitmap again", 901, QSize(3, 2)},
        {"current company without a row", 999, QSize()},
    };
    // The order of the cases matters: 901 comes back after 904, so a picture kept from the
    // previous company would show up as 5 x 4 instead of 3 x 2.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DataModule_Library->SetEmpresa(c.company);
        const std::unique_ptr<report::Picture> logo = GetLogotipoEmpresa();
        // QSize() is -1 x -1, a size no decoded picture has, so it can stand for a null pointer.
        EXPECT_EQ(logo ? QSize(logo->width(), logo->height()) : QSize(), c.size);
        if (logo) { // asked again, the same file is not decoded again
            const std::unique_ptr<report::Picture> again = GetLogotipoEmpresa();
            ASSERT_TRUE(again);
            EXPECT_TRUE(again->sharesPixelsWith(*logo));
        }
    }
    // Even the bytes that are no bitmap must give no logo quietly, without a message to the user.
    EXPECT_TRUE(services.messages().isEmpty());
}

TEST_F(SessionFactsTest, LogoFailureGivesNone)
{
    DataModule_Library->Database1->close();
    DataModule_Library->Database1->setParams({"SERVER NAME=" + dir.filePath("missing/none.db")});
    // On the same unusable connection GetNomeEmpresa(1) throws, whereas the logo comes back as
    // null.
    EXPECT_EQ(GetLogotipoEmpresa(), nullptr);
}

TEST_F(SessionFactsTest, UserCompanyAndServerClockOfTheSession)
{
    // The clock carries 789 ms and the expected value below has none: the server's time is read in
    // whole seconds.
    dbe::sqlite::setClock(
        [] { return dbe::wallClock(QDate(2026, 3, 10), QTime(12, 34, 56, 789)); });
    // SetUp opened the host with company 1, so a 2 can only come from this call.
    DataModule_Library->SetEmpresa(2);

    EXPECT_EQ(GetUsuarioBanco(), "ZORVA");
    EXPECT_EQ(GetEmpresaAtual(), 2);
    EXPECT_EQ(GetDataHoraServidor(), dbe::wallClock(QDate(2026, 3, 10), QTime(12, 34, 56)));
}

TEST_F(SessionFactsTest, SessionWithoutCompanyReadsZero)
{
    const dbe::Handle bare = dbe::Session::defaultSession().open({"SERVER NAME=" + dbPath});
    module::DBSync(bare);
    EXPECT_EQ(GetEmpresaAtual(), 0);
    module::unload(); // releases the handle before it closes
    dbe::Session::defaultSession().close(bare);
}

} // namespace
