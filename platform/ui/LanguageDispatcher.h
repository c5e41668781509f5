#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QWidget>

namespace ui {

// Languages numbered from 1 (1 Portuguese, 2 Spanish, 3 English in this product). Translators
// attached to it follow its active language.
class LanguageDispatcher : public QObject
{
    Q_OBJECT
public:
    explicit LanguageDispatcher(const QStringList &languageNames, QObject *parent = nullptr);
    QStringList languages() const;
    int activeLanguage() const;           // 1 at creation
    void setActiveLanguage(int language); // any number; translators ignore ones they lack
signals:
    void languageChanged(int language);

private:
    QStringList m_languages;
    int m_active = 1;
};

// One form's texts per language, applied by object name. Properties: "caption" (window title or
// button/label text), "hint" (tool tip). Font and data-binding properties never change.
class FormTranslator : public QObject
{
    Q_OBJECT
public:
    FormTranslator(QWidget *form, LanguageDispatcher *dispatcher);
    // texts: one entry per language, in the dispatcher's order. objectName empty = the form.
    void addText(const QString &objectName, const QString &property, const QStringList &texts);
    // Named texts that are not controls (message dialog captions, button texts).
    void addString(const QString &key, const QStringList &texts);
    QString string(const QString &key) const; // in the current language
    int currentLanguage() const;
    void apply(int language); // languages outside 1..n are ignored
private:
    struct Entry
    {
        QString objectName, property;
        QStringList texts;
    };
    QWidget *m_form;
    QList<Entry> m_entries;
    QHash<QString, QStringList> m_strings;
    int m_language = 1;
};

} // namespace ui
