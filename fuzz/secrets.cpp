// Fuzz target: the masking of secrets in failure texts and URLs, and the check that refuses a
// database URL holding a password (both read text from outside: a command line, a server's
// message). Any text is masked without a crash. A URL
// built with a password in any spelling libpq reads (a user part, a query key in any letter case
// with percent escapes) is refused, and its password shows neither in the URL as printed nor in
// a failure text quoting it.
#include "platform/dbe/Secrets.h"
#include "FuzzInput.h"

#include <QCoreApplication>
#include <QRegularExpression>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_secrets";
    static char *argv[] = {name, nullptr};
    static auto *application = new QCoreApplication(argc, argv);
    (void)application;
    return 0;
}

namespace {

// A password as it can stand in a URL: no character that ends the part it stands in, at least
// six characters so that it cannot show by chance in the rest.
QString passwordOf(fuzz::Input &input)
{
    QString password;
    for (QChar c : input.shortText())
        if (c.isLetterOrNumber() || QStringLiteral("!$()*+-.;=_~%").contains(c))
            password += c;
    return password.size() >= 6 ? password : QString();
}

// "password" or "sslpassword" in a spelling libpq decodes to it: letters in any case, some of
// them as %XX escapes.
QString keySpelling(fuzz::Input &input)
{
    const QString key = input.flag() ? QStringLiteral("sslpassword") : QStringLiteral("password");
    QString spelled;
    for (QChar c : key) {
        const unsigned how = input.pick(3);
        if (how == 0)
            spelled += c;
        else if (how == 1)
            spelled += c.toUpper();
        else
            spelled += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
    return spelled;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input input(data, size);
    const unsigned mode = input.pick(2);
    if (mode == 0) {
        const QString text = input.restText();
        dbe::withoutSecrets(text);
        dbe::urlCarriesPassword(text);
        dbe::maskedUrl(text);
        return 0;
    }

    const QString password = passwordOf(input);
    if (password.isEmpty())
        return 0;
    const QString host = input.shortText().remove(QRegularExpression(QStringLiteral("[^a-z0-9.]")));
    const QString other = input.shortText().remove(QRegularExpression(QStringLiteral("[^a-z0-9]")));
    const bool inUserPart = input.flag();
    const QString key = inUserPart ? QString() : keySpelling(input);
    const auto urlWith = [&](const QString &secret) {
        return inUserPart ? QStringLiteral("postgresql://ana:%1@%2/zorva?application_name=%3")
                                .arg(secret, host, other)
                          : QStringLiteral("postgresql://%1/zorva?user=ana&%2=%3&port=5432")
                                .arg(host, key, secret);
    };
    const QString url = urlWith(password);
    // A password that is also a piece of the rest of the URL (its scheme, a key, the host), of
    // the failure text or of the masks would show there by right.
    const QString shape = urlWith(QStringLiteral("\x01"));
    if (shape.contains(password) || dbe::maskedUrl(shape).contains(password) ||
        dbe::withoutSecrets(QStringLiteral("cannot connect to %1: refused").arg(shape))
            .contains(password))
        return 0;
    if (!dbe::urlCarriesPassword(url))
        fuzz::fail("a URL with a password went unnoticed", url);
    if (dbe::maskedUrl(url).contains(password))
        fuzz::fail("the printed URL shows its password", url);
    const QString message = QStringLiteral("cannot connect to %1: refused").arg(url);
    if (dbe::withoutSecrets(message).contains(password))
        fuzz::fail("a failure text shows the URL's password", url);
    return 0;
}
