/*
 * Builds the window's top band and keeps its update badge in step with the update checker. The
 * constructor lays out both ends of the row, wires the clicks to the two callbacks, then listens
 * for new offers and applies the one the checker already holds. Offers go through showOffer, which
 * fills the badge before showing it, so a click hands on the same release that the badge names.
 * Both callbacks may be left unset, and a click then does nothing.
 */
#include "ui/mainwindow/TopBar.h"

#include "services/UpdateChecker.h"
#include "store/Loc.h"
#include "store/ThemeStore.h"
#include "ui/controls/AppIcon.h"
#include "ui/controls/GhostButton.h"
#include "ui/controls/PlainLabel.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

namespace {

constexpr int kIconSide = 46;

// The font comes in by value, so the spacing set here stays out of the caller's font.
QLabel* trackedLabel(const QString& text, QFont font, double trackingPoints, const QColor& colour, QWidget* parent)
{
    font.setLetterSpacing(QFont::AbsoluteSpacing, trackingPoints);
    return plainLabel(text, font, colour, parent);
}

// The small dot between the brand word and the tagline, with a point of
// air on either side.
class BrandDot : public QWidget {
public:
    // The circle is 2.5 points wide and centred in the 3 points of height, with 0.25 above and
    // below.
    explicit BrandDot(QWidget* parent) : QWidget(parent) { setFixedSize(QSize(5, 3)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor colour = T::text4();
        // Halves the alpha the theme colour already has, so a translucent colour stays in
        // proportion.
        colour.setAlphaF(colour.alphaF() * 0.5f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(1, 0.25, 2.5, 2.5));
    }
};

// Shared by sizeHint() and paintEvent(), so the capsule is measured with the font it is drawn in.
QFont badgeFont()
{
    return T::font(10.5);
}

} // namespace

UpdateBadge::UpdateBadge(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(L(QStringLiteral("有新版本，点开查看更新说明")));
}

void UpdateBadge::setManifest(const UpdateManifest& manifest)
{
    manifest_ = manifest;
    // The version comes from outside: shown as plain text, never markup.
    setText(Lf(QStringLiteral("新版本 %@"), manifest.version));
    // The size policy is fixed and the hint depends on the text, so the layout has to ask again
    // when the version changes.
    updateGeometry();
    update();
}

QSize UpdateBadge::sizeHint() const
{
    const QFontMetricsF metrics(badgeFont());
    // Left margin, dot, gap, text, right margin: a text 60 points wide gives 88. The same 9 + 5 +
    // 5 places the text in paintEvent(), so change both together.
    return QSize(int(std::ceil(9 + 5 + 5 + metrics.horizontalAdvance(text()) + 9)),
                 int(std::ceil(metrics.height() + 8)));
}

void UpdateBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-point inset keeps the one-point border, which straddles its path, inside the
    // widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = shape.height() / 2;
    QColor fill = T::gold();
    fill.setAlphaF(0.12f);
    QColor border = T::gold();
    border.setAlphaF(0.38f);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(shape, radius, radius);

    painter.setPen(Qt::NoPen);
    painter.setBrush(T::gold());
    painter.drawEllipse(QRectF(9, height() / 2.0 - 2.5, 5, 5));
    painter.setPen(T::textWarm());
    painter.setFont(badgeFont());
    painter.drawText(QRectF(9 + 5 + 5, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

TopBar::TopBar(UpdateChecker& updateChecker, QWidget* parent) : QWidget(parent)
{
    setFixedHeight(bandHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* band = new QVBoxLayout(this);
    band->setContentsMargins(24, 0, 18, 4);
    band->setSpacing(0);
    // The stretch takes the spare height: with the 46-point icon as the tallest item, 82 - 4 - 46
    // leaves 32 points above the row.
    band->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    band->addLayout(row);

    auto* brand = new QHBoxLayout;
    brand->setSpacing(12);
    const QIcon appIcon = sharedAppIcon();
    // Without an application icon the label is not made, so iconLabel() returns null.
    if (!appIcon.isNull()) {
        icon_ = new QLabel(this);
        icon_->setFixedSize(kIconSide, kIconSide);
        icon_->setPixmap(appIcon.pixmap(QSize(kIconSide, kIconSide), devicePixelRatioF()));
        icon_->setScaledContents(true);
        brand->addWidget(icon_, 0, Qt::AlignVCenter);
    }
    // The brand word is a name: never looked up.
    brand_ = trackedLabel(QStringLiteral("Velmora"), T::font(18.5, QFont::DemiBold), 0.4, T::gold(), this);
    brand->addWidget(brand_, 0, Qt::AlignVCenter);
    brand->addWidget(new BrandDot(this), 0, Qt::AlignVCenter);
    tagline_ = trackedLabel(L(QStringLiteral("无损批量粗剪")), T::font(11.5), 0.9, T::text4(), this);
    brand->addWidget(tagline_, 0, Qt::AlignVCenter);
    row->addLayout(brand);

    row->addStretch(1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    badge_ = new UpdateBadge(this);
    actions->addWidget(badge_, 0, Qt::AlignVCenter);
    settings_ = new GhostButton(L(QStringLiteral("偏好设置")), this);
    actions->addWidget(settings_, 0, Qt::AlignVCenter);
    row->addLayout(actions);

    connect(settings_, &QAbstractButton::clicked, this, [this] {
        if (onOpenSettings)
            onOpenSettings();
    });
    connect(badge_, &QAbstractButton::clicked, this, [this] {
        // The manifest is passed as a reference into the badge and the next offer overwrites it,
        // so a receiver that needs it later must copy it.
        if (onShowUpdate)
            onShowUpdate(badge_->manifest());
    });
    // The checker announces the new offer before it stores it.
    connect(&updateChecker, &UpdateChecker::availableWillChange, this, &TopBar::showOffer);
    // The signal reports only later changes, so an offer found before this bar existed has to be
    // read here.
    showOffer(updateChecker.available());
}

void TopBar::showOffer(const std::optional<UpdateManifest>& offer)
{
    if (offer)
        badge_->setManifest(*offer);
    // With no offer the badge is only hidden and keeps its last manifest.
    badge_->setVisible(offer.has_value());
}

void TopBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), T::bg());
}
