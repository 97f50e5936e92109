#pragma once

#include <QObject>
#include <QString>

// The naming template as the settings field shows it: the tokens written as
// bare words ("原名_序号" for "{原名}_{序号}"). The preferences hold the
// template; this is a view of it that the field edits.
class TemplateModel : public QObject {
    Q_OBJECT

public:
    explicit TemplateModel(const QString& storedTemplate, QObject* parent = nullptr);

    const QString& text() const { return text_; }
    // Notifies only when the text changes.
    void setText(const QString& text);

    // Every token replaced by its bare word.
    static QString displayForm(const QString& stored);
    // Every bare word replaced by its token; anything else stays as typed,
    // so braces typed around a word stay literal: "{原名}" -> "{{原名}}".
    static QString storedForm(const QString& display);

    // The template after a token chip was pressed. An active token is
    // removed (doubled "_" collapse, "_" trimmed at the ends, an empty
    // result becomes "{原名}"); an inactive one is appended after a "_"
    // unless the template is empty or already ends in "_" or "-".
    static QString toggledTemplate(const QString& stored, const QString& token, bool active);
    // The template the chips and the expansion go by: an empty one counts as "{原名}".
    static QString effectiveTemplate(const QString& stored);
    // A token without its braces: "{原名}" -> "原名".
    static QString bareWord(const QString& token);

signals:
    void textChanged(const QString& text);

private:
    QString text_;
};
