/*
 * Converts a naming template between its stored spelling, with braces round each token, and the
 * bare words the settings field edits. The object holds only the display text: the constructor
 * converts the stored template once, while setText takes text already in display form. The
 * conversions and the chip toggle are static and work purely on the strings they are given.
 */
#include "ui/settings/TemplateModel.h"

#include "store/Prefs.h"

#include <algorithm>
#include <vector>

namespace {

const QString kDefaultTemplate = QStringLiteral("{原名}");

} // namespace

TemplateModel::TemplateModel(const QString& storedTemplate, QObject* parent)
    : QObject(parent), text_(displayForm(storedTemplate))
{
}

void TemplateModel::setText(const QString& text)
{
    // Setting the same text again ends here, so a slot that writes the text back cannot loop.
    if (text == text_)
        return;
    text_ = text;
    emit textChanged(text_);
}

QString TemplateModel::bareWord(const QString& token)
{
    return token.mid(1, token.size() - 2);
}

QString TemplateModel::displayForm(const QString& stored)
{
    QString text = stored;
    for (const QString& token : Prefs::templateTokens())
        text.replace(token, bareWord(token));
    return text;
}

QString TemplateModel::storedForm(const QString& display)
{
    // Longer words first, so that a word containing a shorter one is never
    // split by it; equal lengths keep the list order.
    std::vector<QString> tokens(Prefs::templateTokens().begin(), Prefs::templateTokens().end());
    std::stable_sort(tokens.begin(), tokens.end(),
                     [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString text = display;
    for (const QString& token : tokens)
        text.replace(bareWord(token), token);
    return text;
}

QString TemplateModel::effectiveTemplate(const QString& stored)
{
    return stored.isEmpty() ? kDefaultTemplate : stored;
}

QString TemplateModel::toggledTemplate(const QString& stored, const QString& token, bool active)
{
    if (active) {
        QString text = effectiveTemplate(stored);
        text.remove(token);
        // One pass is not enough for longer runs: "___" becomes "__" and only then "_". Removing
        // the token from "a_{序号}_b" leaves "a__b", which ends as "a_b".
        while (text.contains(QStringLiteral("__")))
            text.replace(QStringLiteral("__"), QStringLiteral("_"));
        qsizetype start = 0;
        qsizetype end = text.size();
        while (start < end && text.at(start) == u'_')
            ++start;
        // Only underscores are trimmed; a hyphen left at an end stays.
        while (end > start && text.at(end - 1) == u'_')
            --end;
        text = text.mid(start, end - start);
        return text.isEmpty() ? kDefaultTemplate : text;
    }
    QString text = stored;
    if (!text.isEmpty() && !text.endsWith(u'_') && !text.endsWith(u'-'))
        text += u'_';
    return text + token;
}
