/*
 * Builds the feedback form and keeps its widgets and a FeedbackModel in step. Edits go from the
 * chips and fields to the model, and the model's changed signal brings them back through
 * syncFromModel, which writes a text only where it differs, so the round trip ends there. The
 * constructor makes every widget before its first restyle and syncFromModel, since both reach
 * through the member pointers. forSettingsView keeps the model on the settings view instead of the
 * page, so a page can be thrown away and rebuilt around the same draft.
 */
#include "ui/settings/FeedbackPage.h"

#include "services/ServiceHub.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/ColourAlpha.h"
#include "ui/controls/OptionChip.h"
#include "ui/controls/PlainLabel.h"
#include "ui/controls/SectionTitle.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/settings/FeedbackModel.h"
#include "ui/settings/SettingsView.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace {

constexpr int kControlHeight = 28;

// The gradient runs straight down from the top edge to the bottom edge of `rect`, so `rect` has to
// be in the coordinates the painter uses.
QLinearGradient goldGradient(const QRectF& rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0, T::goldHi());
    gradient.setColorAt(1, T::goldMid());
    return gradient;
}

// The gold send button.
class SendButton : public QAbstractButton {
public:
    SendButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // Measures with the same font paintEvent draws with; a change to one needs the other. The
    // width is the text plus 16 on each side, rounded up so the label is not cut: a text 50.2 wide
    // gives 82.2, hence 83.
    QSize sizeHint() const override
    {
        const double width = QFontMetricsF(T::font(11.5)).horizontalAdvance(text()) + 2 * 16;
        return QSize(int(std::ceil(width)), kControlHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect());
        QPainterPath shape;
        shape.addRoundedRect(box, 8, 8);
        painter.fillPath(shape, goldGradient(box));
        // While pressed, a thin black veil goes over the gradient and under the text, so the label
        // keeps its full colour.
        if (isDown())
            painter.fillPath(shape, QColor(0, 0, 0, 30));
        painter.setFont(T::font(11.5));
        painter.setPen(T::onGold());
        painter.drawText(box, Qt::AlignCenter, text());
    }
};

// The rounded, faintly lit box behind a text field, with a one-point line
// border inside its edge; the field itself draws no frame or background.
class FieldBox : public QWidget {
public:
    // `height` is the outer height, padding included: the description box, 120 high with 8 above
    // and below, leaves 104 for its editor. Adding the field to the layout makes this box its
    // parent, whatever parent it was created with.
    FieldBox(QWidget* field, int horizontalPadding, int verticalPadding, int height, QWidget* parent)
        : QWidget(parent)
    {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
        layout->addWidget(field);
        setFixedHeight(height);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A pen one unit wide is centred on its path, so the path is drawn half a unit in. In a
        // box 28 high it runs from 0.5 to 27.5 and the stroke covers 0 to 28; without the inset
        // its outer half would be clipped.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
        painter.fillPath(shape, QColor(255, 255, 255, 10));
        painter.setPen(QPen(T::line(), 1));
        painter.drawPath(shape);
    }
};

// Stacks a section title over `content`, which becomes a child of the returned column. The column
// itself has a parent but no place yet: the caller must add it to a layout.
QWidget* block(QWidget* parent, const QString& heading, QWidget* content)
{
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    layout->addWidget(new SectionTitle(heading, std::nullopt, column));
    layout->addWidget(content);
    return column;
}

// The palette and font are stored in the field as they are at this moment, so this has to run
// again after a theme change; restyle does that. Transparent Base and Window let the fill painted
// by FieldBox show through.
void styleTextPalette(QWidget* field)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Text, T::textOnCard());
    palette.setColor(QPalette::PlaceholderText, colours::withAlpha(T::text4(), 0.8));
    palette.setColor(QPalette::Highlight, T::goldMid());
    palette.setColor(QPalette::HighlightedText, T::onGold());
    field->setPalette(palette);
    field->setFont(T::font(11.5));
}

} // namespace

FeedbackPage::FeedbackPage(QWidget* parent) : FeedbackPage(Setup{}, parent) {}

// A model made here is a child of the page and dies with it; one passed in stays with its owner,
// and `setup.enqueue` is then not used.
FeedbackPage::FeedbackPage(Setup setup, QWidget* parent)
    : QWidget(parent), model_(setup.model ? setup.model : new FeedbackModel(setup.enqueue, this))
{
    // Asked once per page: the answer picks the wording of the note, which is not set again after
    // construction.
    const bool sendsAutomatically
        = setup.sendsAutomatically ? setup.sendsAutomatically() : ServiceHub::shared().choice().usesNetwork();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // 1. Kind.
    auto* chipRow = new QWidget(this);
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    for (const FeedbackModel::Kind& kind : FeedbackModel::kinds()) {
        auto* chip = new OptionChip(L(kind.label), 11.5, 14, kControlHeight, chipRow);
        chip->setObjectName(QStringLiteral("kindChip-") + kind.value);
        // The handler only tells the model; the chips' marks change when syncFromModel runs. It
        // holds its own copy of the value, and checks `model_` because a model owned elsewhere may
        // be destroyed before the page.
        connect(chip, &QAbstractButton::clicked, this, [this, value = kind.value] {
            if (model_)
                model_->setFormKind(value);
        });
        chips->addWidget(chip);
        // The order must stay that of FeedbackModel::kinds(), since syncFromModel pairs chips and
        // kinds by index.
        chips_.push_back(chip);
    }
    chips->addStretch(1);
    column->addWidget(block(this, L(QStringLiteral("反馈类型")), chipRow));

    // 2. Title.
    title_ = new QLineEdit(this);
    title_->setFrame(false);
    title_->setPlaceholderText(L(QStringLiteral("一句话说明，比如「导入后预览黑屏」")));
    // textEdited is emitted for the user's edits but not for setText, so what syncFromModel writes
    // is not sent back to the model.
    connect(title_, &QLineEdit::textEdited, model_, &FeedbackModel::setFormTitle);
    column->addWidget(block(this, L(QStringLiteral("标题")), new FieldBox(title_, 9, 0, kControlHeight, this)));

    // 3. Description.
    body_ = new QPlainTextEdit(this);
    body_->setFrameShape(QFrame::NoFrame);
    body_->viewport()->setAutoFillBackground(false);
    // FieldBox already pads the editor by 8, so the document's own margin would push the text out
    // of line.
    body_->document()->setDocumentMargin(0);
    // Tab moves on to the contact field instead of putting a tab character into the description.
    body_->setTabChangesFocus(true);
    // QPlainTextEdit has no signal for user edits alone: textChanged also follows the setPlainText
    // in syncFromModel. The comparison stops that echo, as the two texts are then equal.
    connect(body_, &QPlainTextEdit::textChanged, this, [this] {
        if (model_ && body_->toPlainText() != model_->formBody())
            model_->setFormBody(body_->toPlainText());
    });
    column->addWidget(block(this, L(QStringLiteral("详细描述")), new FieldBox(body_, 8, 8, 120, this)));

    // 4. Contact.
    contact_ = new QLineEdit(this);
    contact_->setFrame(false);
    contact_->setPlaceholderText(L(QStringLiteral("邮箱或微信，方便回复你")));
    connect(contact_, &QLineEdit::textEdited, model_, &FeedbackModel::setFormContact);
    column->addWidget(
        block(this, L(QStringLiteral("联系方式（可选）")), new FieldBox(contact_, 9, 0, kControlHeight, this)));

    // 5. Send row.
    auto* sendRow = new QWidget(this);
    auto* row = new QHBoxLayout(sendRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    send_ = new SendButton(L(QStringLiteral("发送反馈")), sendRow);
    send_->setObjectName(QStringLiteral("sendFeedback"));
    // The click goes straight to the model; the outcome returns through its changed signal and
    // appears in `result_`.
    connect(send_, &QAbstractButton::clicked, model_, &FeedbackModel::submit);
    row->addWidget(send_);
    // A write error names a folder and may be long: it wraps beside the
    // button, inside a folder name if need be, instead of widening the page.
    result_ = new WrappingLabel(sendRow);
    row->addWidget(result_, 1);
    row->addStretch(0); // the button keeps to the leading edge without a line
    column->addWidget(sendRow);

    // 6. Note.
    note_ = new QLabel(noteText(sendsAutomatically), this);
    note_->setWordWrap(true);
    column->addWidget(note_);
    column->addStretch(1);

    connect(model_, &FeedbackModel::changed, this, &FeedbackPage::syncFromModel);
    connect(&ThemeStore::shared(), &ThemeStore::idChanged, this, &FeedbackPage::restyle);
    restyle();
    syncFromModel();
}

// There are three cases. With no model on `owner`, one is made; when the feedback page is already
// the one shown, the model is reused untouched, result line included; otherwise resumeAfterLeaving
// runs first. This needs shownPage() to still name the earlier page at the time of the call. An
// owner that is not a SettingsView counts as coming back from another page.
FeedbackPage* FeedbackPage::forSettingsView(QWidget* owner)
{
    static const QString formName = QStringLiteral("feedbackForm");
    auto* model = owner->findChild<FeedbackModel*>(formName, Qt::FindDirectChildrenOnly);
    const auto* view = qobject_cast<SettingsView*>(owner);
    const bool samePageAgain = view != nullptr && view->shownPage() == SettingsPage::feedback;
    if (model == nullptr) {
        // Owned by the view, so it outlives each page built on it. The object name is what the
        // next call searches for among the direct children; without it a second model would be
        // made and the draft lost from sight.
        model = new FeedbackModel({}, owner);
        model->setObjectName(formName);
    } else if (!samePageAgain) {
        // Another page was looked at in between: a message being written is
        // not thrown away.
        model->resumeAfterLeaving();
    }
    Setup setup;
    setup.model = model;
    // Made as a child from the start: a widget made without a parent is a
    // window, and keeps painting a window background when moved into the page.
    return new FeedbackPage(setup, owner);
}

QString FeedbackPage::noteText(bool sendsAutomatically)
{
    // Messages leave this computer only while the network services are on;
    // the note never promises more than that.
    return sendsAutomatically ? L(QStringLiteral("反馈会先保存在本机，联网后自动发送；不包含任何素材内容。"))
                              : L(QStringLiteral("反馈保存在本机，未开启联网服务时不会发送；不包含任何素材内容。"));
}

// Relies on the object names given in the constructor: "bug" looks for "kindChip-bug". An unknown
// kind gives null.
QAbstractButton* FeedbackPage::kindChip(const QString& kind) const
{
    return findChild<QAbstractButton*>(QStringLiteral("kindChip-") + kind);
}

void FeedbackPage::syncFromModel()
{
    if (!model_)
        return;
    const FeedbackModel& model = *model_;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        // The cast holds because the constructor puts nothing but OptionChip objects into
        // `chips_`.
        static_cast<OptionChip*>(chips_[i])->setSelected(FeedbackModel::kinds()[i].value == model.formKind());
    }
    // Only real differences are written back, so typing keeps its cursor.
    if (title_->text() != model.formTitle())
        title_->setText(model.formTitle());
    // setPlainText also throws away the editor's undo history, one more reason to skip it for an
    // equal text.
    if (body_->toPlainText() != model.formBody())
        body_->setPlainText(model.formBody());
    if (contact_->text() != model.formContact())
        contact_->setText(model.formContact());
    result_->setVisible(model.result().has_value());
    result_->setText(model.result().value_or(QString()));
}

// Runs once at construction and again on each theme change. Fields and labels store their font and
// colours, so these are set anew.
void FeedbackPage::restyle()
{
    for (QWidget* field : {static_cast<QWidget*>(title_), static_cast<QWidget*>(body_), static_cast<QWidget*>(contact_)})
        styleTextPalette(field);
    auto label = [](QLabel* target, double size, const QColor& colour) {
        target->setFont(T::font(size));
        setTextColour(*target, colour);
    };
    label(result_, 10.5, T::text3());
    label(note_, 9.5, T::text4());
    update();
    // SendButton and FieldBox ask for their colours while painting and need only a repaint. The
    // search goes through all levels, which it must, as both sit inside nested containers.
    for (QWidget* child : findChildren<QWidget*>())
        child->update();
}
