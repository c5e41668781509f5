/*
 * Switches the texts of forms between languages while they run. LanguageDispatcher announces a
 * language number, and each connected FormTranslator looks up its form's objects by name and sets
 * their captions and hints. Languages count from 1, so language 2 takes the text at index 1.
 * Strings whose key belongs to the message dialogs also change the captions shared by the whole
 * process. Adding a text does not show it, so texts must be registered before the language is
 * applied.
 */
#include "LanguageDispatcher.h"
#include "DialogServices.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>

namespace ui {

LanguageDispatcher::LanguageDispatcher(const QStringList &languageNames, QObject *parent)
    : QObject(parent), m_languages(languageNames)
{}

QStringList LanguageDispatcher::languages() const
{
    return m_languages;
}

int LanguageDispatcher::activeLanguage() const
{
    return m_active;
}

// The number is stored before the signal goes out, so a slot that asks activeLanguage() gets the
// new one. Setting the same language again still emits and so applies the texts again.
void LanguageDispatcher::setActiveLanguage(int language)
{
    m_active = language;
    emit languageChanged(language);
}

namespace {

// The form is tested before the control types because it gets a window title whatever class it
// has. The static_cast holds because isForm is true only for the translator's own QWidget. Other
// kinds of object are left unchanged.
void setCaption(QObject *target, bool isForm, const QString &text)
{
    if (auto *action = qobject_cast<QAction *>(target))
        action->setText(text);
    else if (isForm)
        static_cast<QWidget *>(target)->setWindowTitle(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(target))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(target))
        label->setText(text);
    else if (auto *group = qobject_cast<QGroupBox *>(target))
        group->setTitle(text);
    else if (auto *widget = qobject_cast<QWidget *>(target); widget && widget->isWindow())
        widget->setWindowTitle(text);
}

void setHint(QObject *target, const QString &text)
{
    if (auto *action = qobject_cast<QAction *>(target))
        action->setToolTip(text);
    else if (auto *widget = qobject_cast<QWidget *>(target))
        widget->setToolTip(text);
}

} // namespace

// The form is the parent, so the translator is destroyed with it. Without a dispatcher nothing
// calls apply(), and the owner must do so.
FormTranslator::FormTranslator(QWidget *form, LanguageDispatcher *dispatcher)
    : QObject(form), m_form(form)
{
    if (dispatcher)
        connect(dispatcher, &LanguageDispatcher::languageChanged, this, &FormTranslator::apply);
}

void FormTranslator::addText(const QString &objectName, const QString &property,
                             const QStringList &texts)
{
    // One entry is kept for each pair of object and property; adding the pair again replaces its
    // texts.
    for (Entry &entry : m_entries) {
        if (entry.objectName == objectName && entry.property == property) {
            entry.texts = texts;
            return;
        }
    }
    m_entries.append({objectName, property, texts});
}

void FormTranslator::addString(const QString &key, const QStringList &texts)
{
    m_strings.insert(key, texts);
}

QString FormTranslator::string(const QString &key) const
{
    const QStringList texts = m_strings.value(key);
    if (texts.isEmpty())
        return QString();
    // A string with fewer texts than the current language falls back to its first: with two texts
    // and language 3, index 2 is out of range.
    return texts.value(m_language - 1, texts.constFirst());
}

int FormTranslator::currentLanguage() const
{
    return m_language;
}

void FormTranslator::apply(int language)
{
    if (language < 1)
        return;
    bool known = false;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (language > entry.texts.size())
            continue;
        // Set before the object is looked up, so the language counts as known even if the form
        // lacks that object.
        known = true;
        const bool isForm = entry.objectName.isEmpty();
        QObject *target = isForm ? m_form : m_form->findChild<QObject *>(entry.objectName);
        if (!target)
            continue;
        const QString &text = entry.texts.at(language - 1);
        if (entry.property == QLatin1String("caption"))
            setCaption(target, isForm, text);
        else if (entry.property == QLatin1String("hint"))
            setHint(target, text);
    }
    for (auto it = m_strings.cbegin(); it != m_strings.cend(); ++it) {
        if (language > it.value().size())
            continue;
        known = true;
        // Other keys need no work here: string() picks their text when asked, by m_language.
        if (isMessageDialogTextKey(it.key()))
            setMessageDialogText(it.key(), it.value().at(language - 1));
    }
    // A language for which no text or string is registered leaves the current one in force.
    if (known)
        m_language = language;
}

} // namespace ui
