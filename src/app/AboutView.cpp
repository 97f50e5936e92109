/*
 * Builds a fixed-size about panel and lets it be dragged by its background. The constructor stacks
 * icon, name, tagline, version, hairline and notices in one column, all as children of the widget.
 * It also stores two theme colours, which each repaint blends into the backdrop behind the labels.
 * A left press that reaches the widget is handed to the window system as a window move.
 */
#include "app/AboutView.h"

#include "store/Loc.h"
#include "store/LocStrings.h"
#include "store/ThemeStore.h"
#include "ui/controls/AppIcon.h"
#include "ui/controls/Hairline.h"
#include "ui/controls/PlainLabel.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace {

constexpr int kIconSidePoints = 84;

// Centres the text inside the label only; the caller still has to centre the label in its row or
// column.
QLabel* centredLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    QLabel* label = plainLabel(text, font, colour, parent);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QFont tracked(QFont font, double trackingPoints)
{
    // Absolute spacing adds a fixed amount after each letter, so 2.5 widens the text; read as a
    // percentage, it would squash the letters together.
    font.setLetterSpacing(QFont::AbsoluteSpacing, trackingPoints);
    return font;
}

} // namespace

AboutView::AboutView(QWidget* parent) : QWidget(parent), top_(T::well()), bottom_(T::panel())
{
    setFixedSize(fixedSize);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Shares spare height equally with the stretch at the end. The fixed gaps inside them are 30
    // above and 18 below, so the content sits 6 points below the true middle.
    stack->addStretch(1);

    stack->addSpacing(30);
    auto* icon = new QLabel(this);
    icon->setFixedSize(kIconSidePoints, kIconSidePoints);
    const QIcon image = sharedAppIcon();
    if (!image.isNull())
        icon->setPixmap(image.pixmap(QSize(kIconSidePoints, kIconSidePoints), devicePixelRatioF()));
    // Stretches a pixmap to the label's 84 points if the icon has no image that large. With a null
    // icon the label stays empty but keeps its size, so the rows below don't move.
    icon->setScaledContents(true);
    stack->addWidget(icon, 0, Qt::AlignHCenter);

    // The product name is a name, not an interface text: never looked up.
    stack->addSpacing(14);
    stack->addWidget(
        centredLabel(QStringLiteral("Velmora"), tracked(T::font(22, QFont::DemiBold), 2.5), T::goldHi(), this), 0,
        Qt::AlignHCenter);

    stack->addSpacing(5);
    stack->addWidget(centredLabel(L(QStringLiteral("无损批量粗剪")), tracked(T::font(11), 1.2), T::text4(), this), 0,
                     Qt::AlignHCenter);

    stack->addSpacing(18);
    auto* versionRow = new QHBoxLayout;
    versionRow->setSpacing(8);
    versionRow->addStretch(1);
    versionRow->addWidget(centredLabel(versionLine(), T::mono(10), T::text3(), this));
    versionRow->addStretch(1);
    stack->addLayout(versionRow);

    stack->addSpacing(16);
    auto* lineRow = new QHBoxLayout;
    lineRow->setContentsMargins(28, 0, 28, 0);
    lineRow->addWidget(new Hairline(Hairline::Strength::normal, this));
    stack->addLayout(lineRow);

    stack->addSpacing(14);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(6);
    lines->addWidget(centredLabel(L(QStringLiteral("只修剪时长，不重新编码")), T::font(10.5), T::text3(), this), 0,
                     Qt::AlignHCenter);
    lines->addWidget(centredLabel(L(QStringLiteral("画面与声音保持原始数据，画质零损失")), T::font(10.5), T::text4(), this),
                     0, Qt::AlignHCenter);
    stack->addLayout(lines);

    QColor noticeColour = T::text4();
    // Scales the theme's own alpha instead of replacing it: 0.5 would become 0.4.
    noticeColour.setAlphaF(noticeColour.alphaF() * 0.8f);
    stack->addWidget(centredLabel(L(QString::fromUtf16(LocStrings::rightsNotice)), T::font(9.5), noticeColour, this), 0,
                     Qt::AlignHCenter);
    stack->addSpacing(18);
    stack->addStretch(1);
}

QString AboutView::versionLine(const QString& version, const QString& build)
{
    // Empty parts fall back separately: an empty version with build 7 gives "版本 1.0（7）".
    const QString shortVersion = version.isEmpty() ? QStringLiteral("1.0") : version;
    const QString buildNumber = build.isEmpty() ? QStringLiteral("1") : build;
    return QStringLiteral("版本 ") + shortVersion + QStringLiteral("（") + buildNumber + QStringLiteral("）");
}

QString AboutView::versionLine()
{
    // Both macros must expand to string literals, since QStringLiteral builds its data at compile
    // time.
    return versionLine(QStringLiteral(VELMORA_VERSION), QStringLiteral(VELMORA_BUILD));
}

void AboutView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, top_);
    gradient.setColorAt(1, bottom_);
    painter.fillRect(rect(), gradient);
}

void AboutView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Only the labels' background reaches here: they take no clicks.
    if (QWindow* handle = window()->windowHandle())
        handle->startSystemMove();
    // Accepting the press keeps it from passing on to a parent widget.
    event->accept();
}
