/*
 * Builds the naming section: a template field, a chip for each token and an example name. Typed
 * text goes to the TemplateModel and chip clicks to `toggleToken`; nothing here writes to the
 * preferences directly. When the PrefsStore signals a change, refresh works out the chips' marks
 * and the example again from the stored template. The store is held by reference and must outlive
 * the section.
 */
#include "ui/settings/NamingSection.h"

#include "store/Loc.h"
#include "store/PrefsStore.h"
#include "store/ThemeStore.h"
#include "ui/controls/FieldFrame.h"
#include "ui/controls/OptionChip.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/SectionTitle.h"
#include "ui/settings/TemplateModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Hands over the colour functions themselves, not their results, so no theme's colour is fixed at
// this point.
OptionChip::Look namingChipLook()
{
    return OptionChip::Look{&T::onGoldDeep, &T::text3, true, 0.04};
}

} // namespace

// `toggleToken` must not be empty: the chips call it without a check, and calling an empty
// std::function throws.
NamingSection::NamingSection(PrefsStore& prefs, TemplateModel& model,
                             std::function<void(bool, const QString&)> toggleToken, QWidget* parent)
    : QWidget(parent), prefs_(prefs)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    column->addWidget(new SectionTitle(L(QStringLiteral("文件命名")), std::nullopt, this));

    auto* frame = new FieldFrame(this);
    frame->setFixedHeight(28);
    auto* frameRow = new QHBoxLayout(frame);
    frameRow->setContentsMargins(9, 0, 9, 0);
    field_ = new QLineEdit(frame);
    field_->setObjectName(QStringLiteral("namingField"));
    field_->setFrame(false);
    field_->setFont(T::mono(11));
    field_->setPlaceholderText(L(QStringLiteral("原名")));
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, T::textOnCard());
    palette.setColor(QPalette::PlaceholderText, T::text4());
    field_->setPalette(palette);
    frameRow->addWidget(field_);
    column->addWidget(frame);

    // Shown: the field starts from the stored template, whatever it held.
    model.setText(TemplateModel::displayForm(prefs.prefs().nameTemplate));
    // Takes the text back from the model, so both start equal. The connections come afterwards, so
    // this first fill does not pass through them.
    field_->setText(model.text());
    connect(field_, &QLineEdit::textEdited, &model, &TemplateModel::setText);
    // While the user types, the model's text already equals the field's and nothing is written. An
    // unconditional setText would move the cursor to the end after each key.
    connect(&model, &TemplateModel::textChanged, field_, [this](const QString& text) {
        if (field_->text() != text)
            field_->setText(text);
    });

    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    for (const QString& token : Prefs::templateTokens()) {
        QString label = token;
        // Only the label loses its braces, {abc} becoming abc; the handler below keeps the whole
        // token.
        label.remove(u'{').remove(u'}');
        auto* chip = new OptionChip(label, 10.5, 9, 22, this);
        chip->setLook(namingChipLook());
        // The chip's state is read at the moment of the click and passed on with the token; the
        // handler does not change the mark itself.
        connect(chip, &QAbstractButton::clicked, this,
                [chip, token, toggleToken] { toggleToken(chip->isSelected(), token); });
        chipRow->addWidget(chip);
        // Same order as Prefs::templateTokens(), since refresh pairs the two by index.
        chips_.append(chip);
    }
    chipRow->addStretch(1);
    column->addLayout(chipRow);

    auto* exampleRow = new QHBoxLayout;
    exampleRow->setSpacing(6);
    exampleRow->addWidget(plainLabel(L(QStringLiteral("示例")), T::font(9.5), T::text4(), this));
    QColor teal = T::teal();
    // Scales the colour's own opacity instead of replacing it: an opaque teal ends at 0.85, one at
    // 0.5 at 0.425.
    teal.setAlphaF(teal.alphaF() * 0.85f);
    example_ = plainLabel(QString(), T::mono(10), teal, this);
    example_->setObjectName(QStringLiteral("namingExample"));
    exampleRow->addWidget(example_);
    exampleRow->addStretch(1);
    column->addLayout(exampleRow);

    connect(&prefs, &PrefsStore::prefsChanged, this, &NamingSection::refresh);
    refresh();
}

// Asks the preferences' own outputName with fixed sample values instead of expanding the template
// here; the extension is added afterwards.
QString NamingSection::exampleText(const PrefsStore& prefs)
{
    return prefs.prefs().outputName(QStringLiteral("demo_sunset"), 2, true, 4.0) + QStringLiteral(".mp4");
}

void NamingSection::refresh()
{
    // The marks follow the effective template, not the raw stored text. A token counts wherever it
    // stands, but only whole: "{a}_{b" marks {a} and not {b}.
    const QString effective = TemplateModel::effectiveTemplate(prefs_.prefs().nameTemplate);
    for (qsizetype i = 0; i < chips_.size(); ++i)
        chips_[i]->setSelected(effective.contains(Prefs::templateTokens()[size_t(i)]));
    example_->setText(exampleText(prefs_));
}
