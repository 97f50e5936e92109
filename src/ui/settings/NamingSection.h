#pragma once

#include <QList>
#include <functional>
#include <QWidget>

class OptionChip;
class PrefsStore;
class QLabel;
class QLineEdit;
class TemplateModel;

// The General page's first section: the naming template in its display
// form, one chip per token, and the name an export would get with it.
// The field edits `model`; the chips call `toggleToken`; both land in the
// preferences, from which the chips and the example are redrawn.
class NamingSection : public QWidget {
    Q_OBJECT

public:
    NamingSection(PrefsStore& prefs, TemplateModel& model, std::function<void(bool, const QString&)> toggleToken,
                  QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    const QList<OptionChip*>& chips() const { return chips_; }
    QLabel* example() const { return example_; }

    // The example name for the stored preferences.
    static QString exampleText(const PrefsStore& prefs);

private:
    void refresh();

    PrefsStore& prefs_;
    QLineEdit* field_;
    QList<OptionChip*> chips_;
    QLabel* example_;
};
